// The database connection is cached per module instance for the life of the
// page. Tests that need a page's first start import the data layer afresh.
import { vi } from "vitest";

export async function freshDataLayer() {
  vi.resetModules();
  const connection = await import("../../../app/data/connection");
  const { DataStore } = await import("../../../app/data/dataStore");
  return { ...connection, DataStore };
}
