-- A case's key dates and the deadlines that follow from them under the
-- family rules.
--
-- case_dates holds what a person enters: the petition's filing, service on
-- the respondent (and where), the response's filing, the initial disclosure
-- served, and any number of court dates (a JSON list of id, label, date and
-- time). Its updated_at is the stamp a write must still find, as for cases.
CREATE TABLE case_dates (
  case_id TEXT PRIMARY KEY REFERENCES cases(id) ON DELETE CASCADE,
  petition_filed TEXT,
  respondent_served TEXT,
  service_place TEXT,
  response_filed TEXT,
  disclosure_served TEXT,
  court_dates_json TEXT NOT NULL DEFAULT '[]',
  updated_at TEXT NOT NULL,
  updated_by_name TEXT
);

-- What the dates come to: each deadline, each earliest permitted day and each
-- court date, one row apiece, so that the firm's upcoming dates are read in
-- order from an index however many cases it keeps. The page computes them
-- with the rules and writes them in the same transaction as the dates (and
-- again for every case when the court closures or the rules change); met is
-- 1 where a later date entered satisfies a deadline.
CREATE TABLE case_calendar (
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  entry_id TEXT NOT NULL,
  entry_date TEXT NOT NULL,
  entry_time TEXT,
  kind TEXT NOT NULL,
  label TEXT NOT NULL,
  met INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (case_id, entry_id)
);
CREATE INDEX idx_case_calendar_open ON case_calendar(met, entry_date, case_id, entry_id);
-- A case card's next date: the case's open rows in date order.
CREATE INDEX idx_case_calendar_case_open ON case_calendar(case_id, met, entry_date, entry_id);

-- Days the court is closed that no statute lists, as the firm enters them.
CREATE TABLE court_closures (
  closure_date TEXT PRIMARY KEY,
  reason TEXT NOT NULL
);

-- One row that every computation of the calendar goes through, so that two
-- desks never store deadlines counted from what the other has just changed:
-- a case's dates are written only while the closures and rules they were
-- counted with are still the current ones (and count as one more revision),
-- and the closures change only while no case's dates changed since they
-- were read. The first desk to count a calendar writes the row: a firm's
-- database holds no row of its own until it holds the firm's data, so that
-- a new server stays empty for a desk's file to move into.
CREATE TABLE calendar_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  closures_version INTEGER NOT NULL,
  dates_revision INTEGER NOT NULL,
  rules_version INTEGER NOT NULL
);
