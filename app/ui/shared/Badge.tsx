import type { ReactNode } from "react";

export type BadgeVariant = "default" | "active" | "archived";

export function Badge({
  variant = "default",
  className,
  children,
}: {
  variant?: BadgeVariant;
  className?: string;
  children: ReactNode;
}) {
  const classes = ["badge"];
  if (variant !== "default") classes.push(`badge--${variant}`);
  if (className !== undefined && className !== "") classes.push(className);
  return <span className={classes.join(" ")}>{children}</span>;
}
