-- Template and clause versions a generated document was built from.
ALTER TABLE documents ADD COLUMN template_version TEXT;
ALTER TABLE documents ADD COLUMN clause_uses_json TEXT;
