// Firm-level operations answer a result instead of raising, so the screen can
// show the sentence in `error` as it is.

export type OperationResult = { ok: true } | { ok: false; error: string };

export function succeeded(): OperationResult {
  return { ok: true };
}

export function failed(error: string): OperationResult {
  return { ok: false, error };
}

/** The text of an Error, else the failure itself as text (native errors arrive as strings). */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
