-- Who reads the road's archive, and what: run by the archive's owner (or a
-- superuser) after the schema exists, and again after the schema's version
-- changes; it may run any number of times.
--
-- Two group roles: kv_road reads every division, kv_division reads the
-- divisions kv_division_role gives its member roles. A person's login role
-- is made a member of one of them, for example
--
--   CREATE ROLE pch3 LOGIN PASSWORD '...' IN ROLE kv_division;
--   INSERT INTO kv_division_role (role, division) VALUES ('pch3', 'ПЧ-3');
--   CREATE ROLE road LOGIN PASSWORD '...' IN ROLE kv_road;
--
-- The rule is the database's: the row policies below hold for whoever reads,
-- in psql as in karvelon-web. The archive's owner (the role karvelon-tool
-- sync connects as) owns the tables and is not bound by them. The views read
-- with the reader's rights (security_invoker), so the policies hold through
-- them too.

SET client_min_messages = warning;

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kv_road') THEN
        CREATE ROLE kv_road NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kv_division') THEN
        CREATE ROLE kv_division NOLOGIN;
    END IF;
END
$$;

CREATE TABLE IF NOT EXISTS kv_division_role (
    role     name NOT NULL,
    division text NOT NULL,
    PRIMARY KEY (role, division)
);

-- The divisions the current role may read through its memberships; none
-- when it reads them all (kv_reads_all).
CREATE OR REPLACE FUNCTION kv_readable_divisions() RETURNS text[]
    LANGUAGE sql STABLE
    RETURN (SELECT coalesce(array_agg(division), '{}') FROM kv_division_role
            WHERE pg_has_role(current_user, role, 'MEMBER'));

CREATE OR REPLACE FUNCTION kv_reads_all() RETURNS boolean
    LANGUAGE sql STABLE
    RETURN pg_has_role(current_user, 'kv_road', 'MEMBER');

-- What a reader's pages are made of, in one text that changes whenever they
-- may: what the reader may see (every division, its divisions, or all rows
-- regardless of the policies, as the owner and superusers read), and the
-- syncs and acts it sees. Two readers of the same stamp see the same pages;
-- karvelon-web keeps a page as long as the stamp stays the same.
CREATE OR REPLACE FUNCTION kv_reader_stamp() RETURNS text
    LANGUAGE sql STABLE
    RETURN concat_ws('/',
        (SELECT r.rolsuper OR r.rolbypassrls FROM pg_roles r WHERE r.rolname = current_user),
        pg_has_role(current_user, (SELECT c.relowner FROM pg_class c WHERE c.oid = 'kv_act'::regclass), 'MEMBER'),
        kv_reads_all(), kv_readable_divisions()::text)
        || '|' || (SELECT concat_ws('/', count(*), max(sync_id), max(finished), count(*) FILTER (WHERE finished IS NULL))
                   FROM kv_sync)
        -- Acts change only in a sync, and a sync's end changes the log: the
        -- acts are looked at only while one has not ended.
        || CASE WHEN EXISTS (SELECT FROM kv_sync WHERE finished IS NULL)
                THEN '|' || (SELECT concat_ws('/', count(*), max(loaded_at), count(*) FILTER (WHERE deleted)) FROM kv_act)
                ELSE '' END;

-- Every table of a division's rows has the one rule; each policy calls the
-- functions once per query (a sub-select), not once per row.
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['kv_act', 'kv_defect', 'kv_sync', 'kv_repeat_place'] LOOP
        EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('DROP POLICY IF EXISTS kv_read ON %I', t);
        EXECUTE format('CREATE POLICY kv_read ON %I FOR SELECT USING ((SELECT kv_reads_all()) '
                       'OR division = ANY ((SELECT kv_readable_divisions())::text[]))', t);
    END LOOP;
END
$$;

-- A role sees only its own rows of the mapping.
ALTER TABLE kv_division_role ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS kv_read ON kv_division_role;
CREATE POLICY kv_read ON kv_division_role FOR SELECT USING (pg_has_role(current_user, role, 'MEMBER'));

-- Reading only: no role of these two writes anything of the archive.
GRANT SELECT ON kv_schema, kv_act, kv_defect, kv_sync, kv_repeat_place, kv_defect_kind, kv_responsible, kv_division_role,
    kv_acts, kv_defects, kv_overdue, kv_overdue_by_responsible, kv_repeats, kv_repeated_kinds, kv_division_sync
    TO kv_road, kv_division;

COMMENT ON TABLE kv_division_role IS 'Какие подразделения видит роль: член группы kv_division читает только акты, замечания и загрузки своих подразделений; член kv_road - все.';
COMMENT ON COLUMN kv_division_role.role IS 'Роль PostgreSQL (имя входа или группы).';
COMMENT ON COLUMN kv_division_role.division IS 'Подразделение, как его называет sync --division.';
