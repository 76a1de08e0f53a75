-- First-phase schema: roster, cases and their records, firm settings, generated
-- documents, drafts and the audit log. Roster rows carry a pin_salt so that PINs
-- are hashed locally with a per-profile salt.
PRAGMA foreign_keys = ON;

CREATE TABLE roster (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  role TEXT NOT NULL,
  admin INTEGER NOT NULL DEFAULT 0,
  bar_no TEXT,
  email TEXT,
  initials TEXT,
  pin_salt TEXT NOT NULL,
  pin_hash TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);

CREATE TABLE cases (
  id TEXT PRIMARY KEY,
  county TEXT,
  petitioner_name TEXT,
  respondent_name TEXT,
  case_no TEXT,
  client_role TEXT,
  client_pronouns TEXT,
  matter_type TEXT,
  is_new_case INTEGER NOT NULL DEFAULT 1,
  judge_name TEXT,
  court_address TEXT,
  court_city TEXT,
  court_state TEXT,
  court_zip TEXT,
  opposing_name TEXT,
  opposing_address TEXT,
  opposing_city TEXT,
  opposing_state TEXT,
  opposing_zip TEXT,
  opposing_rep TEXT,
  client_name TEXT,
  client_address TEXT,
  client_city TEXT,
  client_state TEXT,
  client_zip TEXT,
  client_phone TEXT,
  client_email TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE case_petition_data (
  case_id TEXT PRIMARY KEY REFERENCES cases(id) ON DELETE CASCADE,
  marriage_date TEXT,
  separation_date TEXT,
  has_children INTEGER,
  children_json TEXT,
  property_json TEXT
);

CREATE TABLE firm_config (
  key TEXT PRIMARY KEY,
  value TEXT
);

CREATE TABLE firm_assets (
  id TEXT PRIMARY KEY,
  asset_type TEXT NOT NULL,
  file_name TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  data_b64 TEXT NOT NULL,
  uploaded_by TEXT REFERENCES roster(id),
  uploaded_at TEXT NOT NULL
);

CREATE TABLE firm_templates (
  id TEXT PRIMARY KEY,
  template_type TEXT NOT NULL,
  name TEXT NOT NULL,
  short_name TEXT,
  icon TEXT,
  description TEXT,
  state TEXT,
  firm_specific INTEGER NOT NULL DEFAULT 0,
  requirements_json TEXT,
  doc_fields_json TEXT,
  generate_module TEXT,
  template_b64 TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE documents (
  id TEXT PRIMARY KEY,
  case_id TEXT REFERENCES cases(id) ON DELETE CASCADE,
  template_type TEXT NOT NULL,
  lead_attorney_id TEXT REFERENCES roster(id),
  submission_month TEXT,
  submission_year TEXT,
  mailing_clerk TEXT,
  doc_specific_json TEXT,
  file_name TEXT,
  generated_at TEXT NOT NULL,
  generated_by TEXT REFERENCES roster(id)
);

CREATE TABLE drafts (
  id TEXT PRIMARY KEY,
  case_id TEXT REFERENCES cases(id) ON DELETE CASCADE,
  template_type TEXT,
  form_data_json TEXT,
  label TEXT,
  saved_at TEXT NOT NULL
);

CREATE TABLE audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  timestamp TEXT NOT NULL,
  person_id TEXT REFERENCES roster(id),
  person_name TEXT NOT NULL,
  action TEXT NOT NULL,
  document_id TEXT REFERENCES documents(id) ON DELETE SET NULL,
  case_id TEXT REFERENCES cases(id) ON DELETE SET NULL,
  details_json TEXT
);

CREATE INDEX idx_documents_case ON documents(case_id);
CREATE INDEX idx_drafts_case_label ON drafts(case_id, label);
CREATE INDEX idx_audit_case ON audit_log(case_id);
CREATE INDEX idx_audit_person ON audit_log(person_id);
