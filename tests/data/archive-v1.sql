-- The road's archive of acts: every division's acts as karvelon-tool sync
-- loads them, and the views the reports read. Version 1.
--
-- Every table carries the division and is keyed by it first, so that the
-- schema distributes over many nodes by division as it is (Citus:
-- create_distributed_table('kv_act', 'division') and the same for
-- kv_defect, colocated).
--
-- Texts are the acts' own texts, exact; a NUL, which PostgreSQL cannot hold
-- in a text and Windows-1251 texts never mean, is stored as U+2400.
-- Dates are the acts' day numbers (days since 30.12.1899, a fraction for
-- the time of day; 0: none).

CREATE TABLE kv_schema (
    version integer NOT NULL
);

CREATE TABLE kv_act (
    division   text     NOT NULL,
    act_id     bigint   GENERATED ALWAYS AS IDENTITY,
    file       text     NOT NULL,  -- the path below the acts folder, '/' between folders
    top        boolean  NOT NULL,  -- in the acts folder itself (not in "Отработанные" or below)
    ord        integer  NOT NULL,  -- the place in the tree scan's reading order
    hash       bytea    NOT NULL,  -- BLAKE2b-256 of the file's bytes
    size       bigint   NOT NULL,
    stamp      text     NOT NULL,  -- size, inode, modification and change times at the last
                                   -- sync: an untouched file is not read again to be hashed
    header     text[]   NOT NULL,  -- the ten header texts as read
    inspection double precision,   -- the header's date; NULL: no date
    damaged    boolean  NOT NULL,  -- only the records before the damage were read
    extra_data boolean  NOT NULL,  -- bytes follow the declared records: not read
    deleted    boolean  NOT NULL DEFAULT false, -- gone from the folder at the last sync
    loaded_at  timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (division, act_id),
    UNIQUE (division, file)
);

CREATE TABLE kv_defect (
    division   text     NOT NULL,
    act_id     bigint   NOT NULL,
    seq        integer  NOT NULL,  -- the record's place in its act
    place      text     NOT NULL,
    kind       smallint NOT NULL,
    detail     text     NOT NULL,
    due        double precision NOT NULL,
    resp_index smallint NOT NULL,
    resp_name  text     NOT NULL,
    done       double precision NOT NULL,
    station    text     NOT NULL,
    section    text     NOT NULL,
    PRIMARY KEY (division, act_id, seq),
    FOREIGN KEY (division, act_id) REFERENCES kv_act (division, act_id) ON DELETE CASCADE
);

-- The acts the reports see, in reading order: those still in the folder.
CREATE INDEX kv_act_current ON kv_act (division, ord) WHERE NOT deleted;

-- Every record of the acts still in the folder tree, in the reading order
-- of the tree scan; pos numbers them from 0 within the division.
CREATE VIEW kv_tree_defect AS
SELECT d.division, a.ord, d.seq, a.file, a.top,
       (row_number() OVER (PARTITION BY d.division ORDER BY a.ord, d.seq) - 1) AS pos,
       d.place, d.kind, d.detail, d.due, d.resp_index, d.resp_name, d.done, d.station, d.section
FROM kv_act a
JOIN kv_defect d ON d.division = a.division AND d.act_id = a.act_id
WHERE NOT a.deleted;

-- The acts folder itself (the deadline reports and the analysis): the
-- records in the same order, without "Отработанные" and the folders below.
CREATE VIEW kv_folder_defect AS
SELECT d.division, a.ord, d.seq, a.file,
       d.place, d.kind, d.detail, d.due, d.resp_index, d.resp_name, d.done, d.station, d.section
FROM kv_act a
JOIN kv_defect d ON d.division = a.division AND d.act_id = a.act_id
WHERE NOT a.deleted AND a.top;

-- The deadline reports' records. Overdue: open, past the due date given by
-- the query ("AND due < today"). Done late: done after the due date. NaN
-- (a damaged date) never qualifies, as it never compares.
CREATE VIEW kv_open_defect AS
SELECT * FROM kv_folder_defect WHERE done = 0;

CREATE VIEW kv_late_defect AS
SELECT * FROM kv_folder_defect WHERE done <> 0 AND done <> 'NaN' AND due < done;

CREATE INDEX kv_defect_open ON kv_defect (division, due) WHERE done = 0;
CREATE INDEX kv_defect_late ON kv_defect (division) WHERE done <> 0 AND done <> 'NaN' AND due < done;

-- The repetition search: one class per equal (kind, place, station, and the
-- section for a catalogue kind or the text for a free one), in the order of
-- its first record; the members (pos of kv_tree_defect) only where the
-- class repeats.
CREATE VIEW kv_repeat_class AS
SELECT division, count(*) AS size, min(pos) AS head,
       CASE WHEN count(*) > 1 THEN array_agg(pos ORDER BY pos) END AS members
FROM kv_tree_defect
GROUP BY division, kind, place, station, CASE WHEN kind <> 0 THEN section ELSE detail END;

INSERT INTO kv_schema (version) VALUES (1);
