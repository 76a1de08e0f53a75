// The DOCX shells as base64 text, packed from the sources beside this file
// when the application is built.
declare module "virtual:scrivane-docx-shells" {
  export const DOCX_SHELLS: Readonly<Record<"noa" | "withdrawal" | "nsc" | "petition" | "wdletter", string>>;
}
