// One card per offered template; choosing a card selects its template.
import type { KeyboardEvent } from "react";
import type { AnyTemplateDefinition, TemplateType } from "../../docgen/catalogue";

export interface TemplatePickerProps {
  templates: readonly AnyTemplateDefinition[];
  selected: TemplateType | null;
  onSelect: (type: TemplateType) => void;
}

export function TemplatePicker({ templates, selected, onSelect }: TemplatePickerProps) {
  // A radio group moves its choice with the arrow keys.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    const step =
      event.key === "ArrowRight" || event.key === "ArrowDown"
        ? 1
        : event.key === "ArrowLeft" || event.key === "ArrowUp"
          ? -1
          : 0;
    if (step === 0 || templates.length === 0) return;
    event.preventDefault();
    const index = templates.findIndex((template) => template.type === selected);
    const next = templates[(index + step + templates.length) % templates.length];
    if (next === undefined) return;
    onSelect(next.type);
    requestAnimationFrame(() => document.getElementById(`case-ws-template-${next.type}`)?.focus());
  };

  return (
    <section className="sv-ws-section" aria-labelledby="case-ws-template-heading">
      <h2 id="case-ws-template-heading" className="sv-ws-section-title">
        Select Template
      </h2>
      <div
        className="sv-template-grid"
        role="radiogroup"
        aria-label="Select document template"
        onKeyDown={onKeyDown}
      >
        {templates.map((template) => {
          const chosen = template.type === selected;
          return (
            <button
              key={template.type}
              type="button"
              role="radio"
              id={`case-ws-template-${template.type}`}
              aria-checked={chosen}
              tabIndex={chosen || (selected === null && template === templates[0]) ? 0 : -1}
              className={
                chosen
                  ? "marble-card sv-template-card sv-template-card--chosen"
                  : "marble-card sv-template-card"
              }
              onClick={() => onSelect(template.type)}
            >
              <span className="sv-template-icon" aria-hidden="true">
                {template.icon}
              </span>
              <span className="sv-template-name">{template.name}</span>
            </button>
          );
        })}
      </div>
    </section>
  );
}
