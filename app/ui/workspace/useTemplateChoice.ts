// The templates the case's branch and the practice offer, the one chosen among
// them, and, for the filings that have one, how ready the form is for it. A
// choice no longer on offer (another branch, a template the practice turned
// off) gives way to the default once the case is on screen.
import { useEffect, useRef } from "react";
import type { WorkspaceForm } from "../../data/workspaceForm";
import {
  defaultTemplateType,
  getTemplate,
  offeredTemplates,
  readinessSummary,
  type AnyTemplateDefinition,
  type ReadinessSummary,
} from "../../docgen/catalogue";
import { queueTelemetryEvent } from "../shared/telemetryHelpers";
import type { CaseEditing } from "./useCaseEditing";

export interface TemplateChoice {
  offered: AnyTemplateDefinition[];
  template: AnyTemplateDefinition | null;
  /** Null for a template without a readiness check. */
  readiness: ReadinessSummary | null;
}

export function readinessOf(
  template: AnyTemplateDefinition | null,
  form: WorkspaceForm | null,
): ReadinessSummary | null {
  const usesReadiness =
    template !== null &&
    (template.type === "noa" || template.type === "nsc" || template.type === "withdrawal");
  return usesReadiness && form !== null ? readinessSummary(form, template) : null;
}

export function useTemplateChoice(
  { form, serviceBranch, selectedTemplate, setSelectedTemplate }: CaseEditing,
  caseShown: boolean,
  enabledTemplateIds: readonly string[],
): TemplateChoice {
  const selectorRecorded = useRef(false);
  useEffect(() => {
    if (!caseShown || selectorRecorded.current) return;
    selectorRecorded.current = true;
    queueTelemetryEvent({ kind: "template_selector_opened" });
  }, [caseShown]);

  const offered = offeredTemplates(serviceBranch, enabledTemplateIds);
  if (
    caseShown &&
    (selectedTemplate === null || !offered.some((template) => template.type === selectedTemplate))
  ) {
    const fallback = defaultTemplateType(enabledTemplateIds, serviceBranch);
    if (fallback !== selectedTemplate) setSelectedTemplate(fallback);
  }
  const template = getTemplate(selectedTemplate);
  return { offered, template, readiness: readinessOf(template, form) };
}
