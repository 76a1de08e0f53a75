import type { KeyboardEvent, ReactNode } from "react";

export interface CardProps {
  children: ReactNode;
  className?: string;
  /** Makes the whole card a button; it then needs `ariaLabel` to be named. */
  onClick?: () => void;
  ariaLabel?: string;
  /** Runs before the card's own Enter/Space handling; preventing the default stops it. */
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  /** Turns the hover lift off, for cards that are not meant to invite a click. */
  noHoverLift?: boolean;
  /** Marks the card as the chosen one in a list. */
  selected?: boolean;
}

function isActivationKey(key: string): boolean {
  return key === "Enter" || key === " " || key === "Spacebar";
}

export function Card({
  children,
  className,
  onClick,
  ariaLabel,
  onKeyDown,
  noHoverLift = false,
  selected,
}: CardProps) {
  const classes = ["marble-card"];
  if (noHoverLift) classes.push("marble-card--static");
  if (onClick !== undefined) classes.push("marble-card--clickable");
  if (selected === true) classes.push("marble-card--selected");
  if (className !== undefined && className !== "") classes.push(className);

  const handleKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    onKeyDown?.(event);
    if (onClick === undefined || event.defaultPrevented) return;
    // Keys pressed on a control inside the card belong to that control.
    if (event.target !== event.currentTarget) return;
    if (!isActivationKey(event.key)) return;
    // Space would otherwise scroll the page under the card.
    event.preventDefault();
    onClick();
  };

  const body = <div className="card-text-block">{children}</div>;
  if (onClick === undefined) {
    return (
      <div className={classes.join(" ")} aria-label={ariaLabel} onKeyDown={onKeyDown}>
        {body}
      </div>
    );
  }
  return (
    <div
      className={classes.join(" ")}
      role="button"
      tabIndex={0}
      aria-label={ariaLabel}
      aria-pressed={selected}
      onClick={onClick}
      onKeyDown={handleKeyDown}
    >
      {body}
    </div>
  );
}
