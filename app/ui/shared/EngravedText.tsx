import type { ElementType, ReactNode } from "react";

/** Any element drawn in the serif face with the theme's engraved colour and shadow. */
export function EngravedText({
  as: Element = "span",
  className,
  children,
  id,
}: {
  as?: ElementType;
  className?: string;
  children: ReactNode;
  id?: string;
}) {
  const classes = className === undefined || className === "" ? "engraved" : `engraved ${className}`;
  return (
    <Element className={classes} id={id}>
      {children}
    </Element>
  );
}
