// The "Firm database" card's state and its calls to the core. One call at a
// time: a second click while one runs is ignored, so a double click tests,
// saves, prepares or moves once. Choosing the server or the file, and moving
// the data, are asked by the core in a window of the desktop's own, which the
// page can neither draw nor answer; a "no" there comes back as an error.
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from "react";
import { DataStore } from "../../data/dataStore";
import { failureText } from "../../data/results";
import {
  getFirmDatabase,
  moveToFirmServer,
  prepareFirmServer,
  testFirmServer,
  chooseFirmFile,
  chooseFirmServer,
  type FirmDatabaseChoice,
  type OwnerSignIn,
} from "../../platform/firmDatabase";
import { restartApp } from "../../platform/process";
import type { DatabaseDescription } from "../../platform/sql";
import {
  addressOf,
  failed,
  FILE_SAVED,
  formOf,
  moveFinished,
  ownerStepOf,
  prepareFinished,
  SERVER_REACHED,
  SERVER_SAVED,
  type ServerForm,
} from "./firmDatabaseRules";
import type { SettingsStatus } from "./settingsRules";
import { useStillShown } from "../shared/useStillShown";

function loadFirmDatabase() {
  return Promise.all([DataStore.describeDatabase(), getFirmDatabase().catch(() => null)]);
}

export type FirmDatabaseAction = "test" | "use" | "file" | "prepare" | "move" | "restart";

type AddressArgs = Parameters<typeof testFirmServer>[0];
type OwnerStepArgs = AddressArgs & OwnerSignIn;

export function useFirmDatabase() {
  const shown = useStillShown();
  const [described, setDescribed] = useState<DatabaseDescription | null>(null);
  const [choice, setChoice] = useState<FirmDatabaseChoice | null>(null);
  const [form, setForm] = useState<ServerForm>(formOf(null));
  const [status, setStatus] = useState<SettingsStatus | null>(null);
  const [running, setRunning] = useState<FirmDatabaseAction | null>(null);
  const [restartOffered, setRestartOffered] = useState(false);
  const busy = useRef(false);
  const edited = useRef(false);

  // What the card shows: the database open now and the saved choice.
  const showLoaded = useCallback(
    ([now, saved]: Awaited<ReturnType<typeof loadFirmDatabase>>) => {
      if (!shown.current) return;
      setDescribed(now);
      setChoice(saved);
      // What the administrator has typed meanwhile is theirs, never replaced by a late answer.
      if (saved !== null && !edited.current) setForm(formOf(saved.saved));
    },
    [shown],
  );

  useEffect(() => {
    void loadFirmDatabase().then(showLoaded);
  }, [showLoaded]);

  const set = (key: keyof ServerForm) => (event: ChangeEvent<HTMLInputElement | HTMLSelectElement>) => {
    // Read now: by the time React applies the update the control may show the old value again.
    const value = event.target.value;
    edited.current = true;
    setForm((current) => ({ ...current, [key]: value }));
  };

  // Runs `work` unless another call is under way; its answer becomes the status line.
  const run = async (
    action: FirmDatabaseAction,
    work: () => Promise<SettingsStatus>,
    offerRestart = false,
  ) => {
    if (busy.current) return;
    busy.current = true;
    setRunning(action);
    setStatus(null);
    let outcome: SettingsStatus;
    try {
      outcome = await work();
    } catch (failure) {
      outcome = failed(failureText(failure));
    }
    // A field the card turned away is an error too: nothing was saved.
    const done = outcome.tone === "success";
    busy.current = false;
    if (!shown.current) return;
    setRunning(null);
    setStatus(outcome);
    if (done && offerRestart) {
      // The password has done its work; it is never kept on the page.
      setForm((current) => ({ ...current, password: "" }));
      setRestartOffered(true);
      showLoaded(await loadFirmDatabase());
    }
  };

  const withAddress = (work: (address: AddressArgs) => Promise<SettingsStatus>) => () => {
    const read = addressOf(form);
    return read.ok ? work(read.address) : Promise.resolve(failed(read.error));
  };

  // The owner's sign-in is typed for one step: emptied once it was sent, whatever the answer.
  const withOwner = (work: (args: OwnerStepArgs) => Promise<SettingsStatus>) => async () => {
    const read = ownerStepOf(form);
    if (!read.ok) return failed(read.error);
    try {
      return await work(read.args);
    } finally {
      if (shown.current) setForm((current) => ({ ...current, ownerPassword: "" }));
    }
  };

  return {
    described,
    choice,
    form,
    set,
    status,
    running,
    restartOffered,
    test: () =>
      run(
        "test",
        withAddress(async (address) => {
          await testFirmServer(address);
          return SERVER_REACHED;
        }),
      ),
    useServer: () =>
      run(
        "use",
        withAddress(async (address) => {
          await chooseFirmServer(address);
          return SERVER_SAVED;
        }),
        true,
      ),
    useFile: () =>
      run(
        "file",
        async () => {
          await chooseFirmFile();
          return FILE_SAVED;
        },
        true,
      ),
    prepare: () =>
      run(
        "prepare",
        withOwner(async (args) => prepareFinished(await prepareFirmServer(args))),
      ),
    // Whatever the move lacks is said before the core asks the person, not after.
    move: () =>
      run(
        "move",
        withOwner(async (args) => moveFinished(await moveToFirmServer(args))),
        true,
      ),
    restart: () =>
      run("restart", async () => {
        await restartApp();
        return failed("Scrivane did not restart.");
      }),
  };
}
