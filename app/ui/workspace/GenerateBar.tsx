// Save Draft, Generate and their messages, at the foot of the workspace.
import { Button } from "../shared/Button";

export const GENERATE_DISABLED_TOOLTIP = "Complete the required fields above before generating.";

export interface GenerateBarProps {
  templateName: string | null;
  saving: boolean;
  generating: boolean;
  /** The readiness summary says something required is missing. */
  blocked: boolean;
  saveStatus: string;
  success: string;
  error: string;
  onSave: () => void;
  onGenerate: () => void;
}

export function GenerateBar({
  templateName,
  saving,
  generating,
  blocked,
  saveStatus,
  success,
  error,
  onSave,
  onGenerate,
}: GenerateBarProps) {
  const tooltip = blocked ? GENERATE_DISABLED_TOOLTIP : undefined;
  return (
    <section className="sv-generate-bar" role="region" aria-label="Generate actions">
      <div className="sv-generate-actions">
        <Button loading={saving} onClick={onSave}>
          Save Draft
        </Button>
        <p className="sv-generate-status" role="status" aria-live="polite">
          {saveStatus}
        </p>
        {/* A disabled button shows no tooltip in every engine; its wrapper does. */}
        <span className="sv-generate-primary" title={tooltip}>
          <Button
            variant="primary"
            loading={generating}
            disabled={blocked}
            title={tooltip}
            onClick={onGenerate}
          >
            {templateName === null ? "Generate ->" : `Generate ${templateName} ->`}
          </Button>
        </span>
      </div>
      <p className="sv-generate-success" role="status" aria-live="polite">
        {success}
      </p>
      <p className="sv-generate-error" role="alert">
        {error}
      </p>
    </section>
  );
}
