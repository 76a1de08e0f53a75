import type { ButtonHTMLAttributes, ReactNode } from "react";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: "default" | "primary";
  size?: "default" | "small";
  /** Draws the button in the error colour, for actions that destroy something. */
  danger?: boolean;
  /** Disables the button and shows the busy text in place of its content. */
  loading?: boolean;
  children?: ReactNode;
}

export const BUTTON_LOADING_TEXT = "Generating...";

export function buttonClassName(options: {
  variant?: ButtonProps["variant"];
  size?: ButtonProps["size"];
  danger?: boolean;
  loading?: boolean;
  className?: string;
}): string {
  const classes = ["btn"];
  if (options.variant === "primary") classes.push("btn-primary");
  if (options.size === "small") classes.push("btn-sm");
  if (options.danger === true) classes.push("btn-danger");
  if (options.loading === true) classes.push("btn-loading");
  if (options.className !== undefined && options.className !== "") classes.push(options.className);
  return classes.join(" ");
}

export function Button({
  variant = "default",
  size = "default",
  danger = false,
  loading = false,
  disabled = false,
  type = "button",
  className,
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      className={buttonClassName({ variant, size, danger, loading, className })}
      disabled={disabled || loading}
      aria-busy={loading ? true : undefined}
    >
      {loading ? BUTTON_LOADING_TEXT : children}
    </button>
  );
}
