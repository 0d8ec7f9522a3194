-- The road's archive over two workers with PostgreSQL's own postgres_fdw:
-- kv_act and kv_defect, the tables that grow, partitioned by the hash of the
-- division, each partition a table on a worker. A division's acts and
-- records lie on one worker (the same modulus and remainder), where their
-- keys and foreign key are; everything else (the sync log, the kinds, the
-- sequences, the views) stays on the coordinator, and karvelon-tool,
-- unchanged, creates it there at its first sync.
--
-- First, on each worker, the tool's schema (its two tables with their keys
-- and indexes are what the coordinator uses):
--
--   psql -d acts -f src/database/schema.sql
--
-- Then, once, on the coordinator, before the first sync:
--
--   psql -d acts -v worker1_host=w1.road -v worker1_port=5432 -v worker1_db=acts \
--        -v worker2_host=w2.road -v worker2_port=5432 -v worker2_db=acts \
--        -v worker_user=karvelon -v worker1_password=... -v worker2_password=... \
--        -f docs/archive-partitioned.sql
--
-- More workers: more servers, partitions with MODULUS n, one per worker.
-- tests/tst_roadarchive_layout.cpp runs this file on three private servers.
\set ON_ERROR_STOP on
BEGIN;
CREATE EXTENSION IF NOT EXISTS postgres_fdw;

CREATE SERVER kv_worker_1 FOREIGN DATA WRAPPER postgres_fdw
    OPTIONS (host :'worker1_host', port :'worker1_port', dbname :'worker1_db');
CREATE SERVER kv_worker_2 FOREIGN DATA WRAPPER postgres_fdw
    OPTIONS (host :'worker2_host', port :'worker2_port', dbname :'worker2_db');
-- The coordinator's server connects to the workers: the password of the
-- workers' user is kept in the mapping, which only its owner and the
-- superusers can read.
CREATE USER MAPPING FOR CURRENT_USER SERVER kv_worker_1
    OPTIONS (user :'worker_user', password :'worker1_password');
CREATE USER MAPPING FOR CURRENT_USER SERVER kv_worker_2
    OPTIONS (user :'worker_user', password :'worker2_password');

-- The workers' tables as foreign tables, each in a schema of its worker.
CREATE SCHEMA kv_worker_1;
CREATE SCHEMA kv_worker_2;
IMPORT FOREIGN SCHEMA public LIMIT TO (kv_act, kv_defect) FROM SERVER kv_worker_1 INTO kv_worker_1;
IMPORT FOREIGN SCHEMA public LIMIT TO (kv_act, kv_defect) FROM SERVER kv_worker_2 INTO kv_worker_2;

-- The tables the tool reads and writes: the same columns, partitioned by
-- the division. They have no keys here: a key over foreign partitions is
-- not possible, and each worker's table has its own.
CREATE TABLE kv_act (LIKE kv_worker_1.kv_act) PARTITION BY HASH (division);
ALTER TABLE kv_act ATTACH PARTITION kv_worker_1.kv_act FOR VALUES WITH (MODULUS 2, REMAINDER 0);
ALTER TABLE kv_act ATTACH PARTITION kv_worker_2.kv_act FOR VALUES WITH (MODULUS 2, REMAINDER 1);
CREATE TABLE kv_defect (LIKE kv_worker_1.kv_defect) PARTITION BY HASH (division);
ALTER TABLE kv_defect ATTACH PARTITION kv_worker_1.kv_defect FOR VALUES WITH (MODULUS 2, REMAINDER 0);
ALTER TABLE kv_defect ATTACH PARTITION kv_worker_2.kv_defect FOR VALUES WITH (MODULUS 2, REMAINDER 1);
COMMIT;
