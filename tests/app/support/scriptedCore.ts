// A stand-in for the native core whose answers a test scripts, for paths the
// real core cannot be made to take (a failing insert, a failing drain). Every
// call is recorded in order.
import type { BridgeArguments } from "../../../app/platform/bridge";

export interface CoreCall {
  op: string;
  args: BridgeArguments;
}

/**
 * Answers one call. Return undefined for the ordinary answer (the database
 * loads, statements succeed, selects find nothing, other commands are
 * unknown); throw to make the call fail with that reason.
 */
export type CoreScript = (op: string, args: BridgeArguments) => unknown;

export interface ScriptedCore {
  readonly calls: CoreCall[];
  ops(): string[];
  /** The bound values of each statement that starts with `statementStart`. */
  statementValues(statementStart: string): unknown[][];
}

function ordinaryAnswer(op: string, args: BridgeArguments): unknown {
  switch (op) {
    case "sql:load":
      return args["db"];
    case "sql:execute":
      return { rowsAffected: 1, lastInsertId: 0 };
    case "sql:select":
      return [];
    default:
      throw `command ${op} not found`;
  }
}

/** Puts the scripted core behind `window.__SCRIVANE__`; the caller removes it. */
export function installScriptedCore(script: CoreScript = () => undefined): ScriptedCore {
  const calls: CoreCall[] = [];
  window.__SCRIVANE__ = {
    desktop: true,
    invoke: async (op, args = {}) => {
      calls.push({ op, args });
      await Promise.resolve();
      const answer = script(op, args);
      return answer === undefined ? ordinaryAnswer(op, args) : answer;
    },
    listen: () => () => {},
  };
  return {
    calls,
    ops: () => calls.map((call) => call.op),
    statementValues: (statementStart) =>
      calls
        .filter((call) =>
          String(call.args["query"] ?? "")
            .trimStart()
            .startsWith(statementStart),
        )
        .map((call) => call.args["values"] as unknown[]),
  };
}
