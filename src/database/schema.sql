-- The road's archive of acts: every division's acts as karvelon-tool sync
-- loads them, the log of the syncs, the program's tables of defect kinds and
-- responsibles, and the views the reports and the road's analysts read.
-- Version 2.
--
-- The COMMENT ON texts are Russian: they are what the road's engineer and
-- analysts read in psql (\d+) or in a database browser, and the acts, the
-- reports and the program all speak Russian. The comments of this file are
-- the developers' and English, as the code's are.
--
-- Every table that holds a division's data carries the division, and every
-- key begins with it: the archive distributes by division as it is, and a
-- row-level policy per division can be put on any of them. kv_act and
-- kv_defect, the two tables that grow, keep their keys inside their CREATE
-- TABLE and are created only when missing, so that a coordinator whose two
-- tables are partitioned over workers (docs/archive-scale.md) takes the rest
-- of this schema unchanged.
--
-- Texts are the acts' own, exact; a NUL, which PostgreSQL cannot hold in a
-- text and no Windows-1251 text means, is stored as U+2400. The records'
-- texts compare as bytes (COLLATE "C"): equal is equal and the grouping is
-- the same whatever the database's locale. Dates are kept as the acts store
-- them, day numbers from 30.12.1899 (exact, a fraction for a time of day, 0
-- for none); the views give them as dates.

CREATE TABLE kv_schema (
    version integer NOT NULL
);

CREATE SEQUENCE kv_act_id_seq;

CREATE TABLE IF NOT EXISTS kv_act (
    division    text        NOT NULL,
    act_id      bigint      NOT NULL DEFAULT nextval('kv_act_id_seq'),
    path        bytea       NOT NULL,
    file        text        NOT NULL,
    read_key    bytea       NOT NULL,
    top         boolean     NOT NULL,
    hash        bytea       NOT NULL,
    size        bigint      NOT NULL,
    stamp       text        NOT NULL,
    header      text[]      NOT NULL,
    inspection  double precision,
    records     integer     NOT NULL,
    damaged     boolean     NOT NULL,
    extra_data  boolean     NOT NULL,
    read_fault  text,
    unreadable  text,
    deleted     boolean     NOT NULL,
    deleted_at  timestamptz,
    counted     boolean     NOT NULL DEFAULT false,
    loaded_at   timestamptz NOT NULL,
    loaded_by   bigint      NOT NULL,
    PRIMARY KEY (division, act_id),
    UNIQUE (division, path)
);

CREATE TABLE IF NOT EXISTS kv_defect (
    division   text             NOT NULL,
    act_id     bigint           NOT NULL,
    seq        integer          NOT NULL,
    place      text COLLATE "C" NOT NULL,
    kind       smallint         NOT NULL,
    detail     text COLLATE "C" NOT NULL,
    due        double precision NOT NULL,
    resp_index smallint         NOT NULL,
    resp_name  text COLLATE "C" NOT NULL,
    done       double precision NOT NULL,
    station    text COLLATE "C" NOT NULL,
    section    text COLLATE "C" NOT NULL,
    PRIMARY KEY (division, act_id, seq),
    FOREIGN KEY (division, act_id) REFERENCES kv_act (division, act_id) ON DELETE CASCADE
);

-- What version 2 added to version 1: an archive of version 1 takes its own
-- steps (src/database/schema.cpp) and then everything from here.

CREATE SEQUENCE kv_sync_id_seq;

CREATE TABLE kv_sync (
    division     text        NOT NULL,
    sync_id      bigint      NOT NULL DEFAULT nextval('kv_sync_id_seq'),
    computer     text        NOT NULL,
    os_user      text        NOT NULL,
    db_user      text        NOT NULL DEFAULT current_user,
    folder       text        NOT NULL,
    tool_version text        NOT NULL,
    started      timestamptz NOT NULL DEFAULT clock_timestamp(),
    finished     timestamptz,
    outcome      text CHECK (outcome IN ('успешно', 'с ошибками чтения', 'остановлена')),
    added        integer,
    replaced     integer,
    moved        integer,
    revived      integer,
    unchanged    integer,
    deleted      integer,
    damaged      integer,
    unreadable   integer,
    records      bigint,
    failure      text,
    PRIMARY KEY (division, sync_id)
);

CREATE TABLE kv_defect_kind (
    kind      smallint PRIMARY KEY,
    phrase    text     NOT NULL,
    days      smallint,
    checklist text,
    measured  boolean  NOT NULL
);

CREATE TABLE kv_responsible (
    resp_index smallint PRIMARY KEY,
    title      text     NOT NULL,
    post       text     NOT NULL
);

-- The repetition search's classes counted, kept by the sync: "which kinds
-- repeat most over the road" reads these few rows, not every record. A
-- class is the records of the acts in the folders (not those marked
-- deleted) with equal kind, station, place and section (a catalogue kind) or
-- text (a free one, kind 0); the field not compared is ''. kv_act.counted
-- says which acts' records are in the counts.
CREATE TABLE kv_repeat_place (
    division text             NOT NULL,
    kind     smallint         NOT NULL,
    station  text COLLATE "C" NOT NULL,
    place    text COLLATE "C" NOT NULL,
    section  text COLLATE "C" NOT NULL,
    text     text COLLATE "C" NOT NULL,
    records  integer          NOT NULL,
    PRIMARY KEY (division, kind, station, place, section, text)
) WITH (fillfactor = 70); -- room on the page: a count changed in place, its key untouched

-- The acts whose records are not counted yet: those the sync wrote or found
-- again, counted in its last step (and by the next sync when it was cut off).
CREATE INDEX kv_act_uncounted ON kv_act (division) WHERE NOT counted AND NOT deleted;

-- Counts a division's acts that are not counted yet into their classes, all
-- at once: once a sync, however many acts it wrote.
CREATE FUNCTION kv_count_repeats(division text) RETURNS void
    LANGUAGE sql
BEGIN ATOMIC
    INSERT INTO kv_repeat_place AS r (division, kind, station, place, section, text, records)
    SELECT d.division, d.kind, d.station, d.place,
           CASE WHEN d.kind = 0 THEN '' ELSE d.section END,
           CASE WHEN d.kind = 0 THEN d.detail ELSE '' END,
           count(*)
    FROM kv_act a
    JOIN kv_defect d ON d.division = a.division AND d.act_id = a.act_id
    WHERE a.division = kv_count_repeats.division AND NOT a.counted AND NOT a.deleted
      AND d.division = kv_count_repeats.division
    GROUP BY 1, 2, 3, 4, 5, 6
    ON CONFLICT (division, kind, station, place, section, text)
        DO UPDATE SET records = r.records + EXCLUDED.records;
    UPDATE kv_act SET counted = true
    WHERE kv_act.division = kv_count_repeats.division AND NOT counted AND NOT deleted;
END;

-- Takes the given acts' records out of the counts, before they are removed
-- or the acts marked deleted.
CREATE FUNCTION kv_uncount_repeats(division text, acts bigint[]) RETURNS void
    LANGUAGE sql
BEGIN ATOMIC
    INSERT INTO kv_repeat_place AS r (division, kind, station, place, section, text, records)
    SELECT d.division, d.kind, d.station, d.place,
           CASE WHEN d.kind = 0 THEN '' ELSE d.section END,
           CASE WHEN d.kind = 0 THEN d.detail ELSE '' END,
           -count(*)
    FROM kv_act a
    JOIN kv_defect d ON d.division = a.division AND d.act_id = a.act_id
    WHERE a.division = kv_uncount_repeats.division AND a.act_id = ANY (acts) AND a.counted
      AND d.division = kv_uncount_repeats.division AND d.act_id = ANY (acts)
    GROUP BY 1, 2, 3, 4, 5, 6
    ON CONFLICT (division, kind, station, place, section, text)
        DO UPDATE SET records = r.records + EXCLUDED.records;
    UPDATE kv_act SET counted = false
    WHERE kv_act.division = kv_uncount_repeats.division AND act_id = ANY (acts) AND counted;
END;

-- A day number as a date: none for 0, NaN, the infinities and what no
-- calendar of the program reaches.
CREATE FUNCTION kv_day_date(day double precision) RETURNS date
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    RETURN CASE WHEN day >= 1 AND day < 2958466 THEN date '1899-12-30' + floor(day)::integer END;

-- Today as a day number, as the reports count it.
CREATE FUNCTION kv_today_day() RETURNS double precision
    LANGUAGE sql STABLE PARALLEL SAFE
    RETURN (current_date - date '1899-12-30')::double precision;

-- The acts a report reads, in the order the folder scan reads them.
CREATE INDEX kv_act_read ON kv_act (division, read_key) WHERE NOT deleted;
-- The deadline reports' records and "what is overdue today".
CREATE INDEX kv_defect_open ON kv_defect (division, due) WHERE done = 0;
CREATE INDEX kv_defect_late ON kv_defect (division) WHERE done <> 0 AND done <> 'NaN' AND due < done;
-- "Which divisions have not synced for N days" and a report's last sync.
CREATE INDEX kv_sync_finished ON kv_sync (division, finished DESC) WHERE finished IS NOT NULL;

-- The views read the tables with the rights of whoever reads them
-- (security_invoker), so that a policy per division on the tables holds
-- through them.

CREATE VIEW kv_acts WITH (security_invoker = true) AS
SELECT a.division, a.act_id, a.file,
       a.top AS in_acts_folder,
       kv_day_date(a.inspection) AS inspection_date,
       a.header[2] AS section, a.header[3] AS station, a.header[4] AS master,
       a.header[5] AS chair_name, a.header[6] AS chair_title,
       a.header[7] AS member1_name, a.header[8] AS member1_title,
       a.header[9] AS member2_name, a.header[10] AS member2_title,
       a.records, a.damaged OR a.extra_data AS read_incompletely, a.unreadable,
       a.loaded_at, a.loaded_by
FROM kv_act a
WHERE NOT a.deleted;

CREATE VIEW kv_defects WITH (security_invoker = true) AS
SELECT d.division, d.act_id, a.file, a.top AS in_acts_folder,
       kv_day_date(a.inspection) AS inspection_date,
       d.seq + 1 AS number, d.station, d.section, d.place, d.kind, k.phrase, d.detail,
       d.place || ' - ' || CASE
           WHEN d.kind = 0 THEN d.detail
           WHEN k.kind IS NULL THEN 'Неизвестный недостаток (код ' || d.kind || ').'
           WHEN k.measured THEN k.phrase || d.detail
           ELSE k.phrase END AS defect,
       kv_day_date(d.due) AS due_date, d.due AS due_day,
       CASE WHEN d.resp_index >= 5 THEN d.resp_name
            WHEN d.resp_index = 1 THEN r.title || '-' || d.section
            ELSE r.title END AS responsible,
       CASE WHEN d.resp_index >= 5 THEN NULL ELSE r.post END AS responsible_post,
       kv_day_date(d.done) AS done_date, d.done AS done_day,
       CASE WHEN d.done <> 0 AND d.due < d.done THEN 'выполнено не в срок'
            WHEN d.done <> 0 THEN 'выполнено'
            WHEN d.due < kv_today_day() THEN 'просрочено'
            ELSE 'в работе' END AS state
FROM kv_defect d
JOIN kv_act a ON a.division = d.division AND a.act_id = d.act_id
LEFT JOIN kv_defect_kind k ON k.kind = d.kind
LEFT JOIN kv_responsible r ON r.resp_index = d.resp_index
WHERE NOT a.deleted;

-- The overdue report's rule on today: open, past the due date (no due date
-- counts as past), in the acts folder itself.
CREATE VIEW kv_overdue WITH (security_invoker = true) AS
SELECT division, act_id, file, number, station, place, kind, defect, due_date,
       responsible, responsible_post,
       current_date - due_date AS days_overdue
FROM kv_defects
WHERE in_acts_folder AND done_day = 0 AND due_day < kv_today_day();

-- The first question: what is overdue today, per division and responsible.
CREATE VIEW kv_overdue_by_responsible WITH (security_invoker = true) AS
SELECT division, responsible, min(responsible_post) AS responsible_post,
       count(*) AS overdue, min(due_date) AS oldest_due_date
FROM kv_overdue
GROUP BY division, responsible;

-- The repetition search's classes of two records or more, over each
-- division's whole tree.
CREATE VIEW kv_repeats WITH (security_invoker = true) AS
SELECT division, kind, station, place,
       CASE WHEN kind <> 0 THEN section END AS section,
       CASE WHEN kind = 0 THEN text END AS text,
       records
FROM kv_repeat_place
WHERE records > 1;

-- The second question: the kinds that repeat most over the road.
CREATE VIEW kv_repeated_kinds WITH (security_invoker = true) AS
SELECT r.kind, k.phrase, count(*) AS places, sum(r.records) AS records,
       sum(r.records) - count(*) AS repetitions, count(DISTINCT r.division) AS divisions
FROM kv_repeats r
LEFT JOIN kv_defect_kind k ON k.kind = r.kind
GROUP BY r.kind, k.phrase;

-- The third question: each division's syncs, the last one and the last one
-- that finished.
CREATE VIEW kv_division_sync WITH (security_invoker = true) AS
SELECT l.division, l.started AS last_started, l.computer AS last_computer,
       l.finished IS NOT NULL AND l.outcome <> 'остановлена' AS last_finished_ok,
       l.outcome AS last_outcome,
       f.finished AS last_finished, f.folder,
       current_date - f.finished::date AS days_since_finished
FROM (SELECT DISTINCT ON (division) * FROM kv_sync ORDER BY division, sync_id DESC) l
LEFT JOIN LATERAL (SELECT s.finished, s.folder FROM kv_sync s
                   WHERE s.division = l.division AND s.finished IS NOT NULL AND s.outcome <> 'остановлена'
                   ORDER BY s.finished DESC LIMIT 1) f ON true;

COMMENT ON TABLE kv_schema IS 'Версия схемы архива; karvelon-tool создаёт и обновляет её сам и не работает с архивом более новой версии.';
COMMENT ON COLUMN kv_schema.version IS 'Номер версии схемы.';

COMMENT ON TABLE kv_act IS 'Акты подразделений: по строке на файл акта (*.cod) в папке актов подразделения, в «Отработанные» и во вложенных папках, как их загрузил karvelon-tool sync. Акт, которого больше нет в папке, не удаляется, а помечается (deleted).';
COMMENT ON COLUMN kv_act.division IS 'Подразделение (дистанция пути), чьи это акты: имя, данное sync --division.';
COMMENT ON COLUMN kv_act.act_id IS 'Номер акта в архиве; не меняется, пока файл на том же месте или перенесён без изменений.';
COMMENT ON COLUMN kv_act.path IS 'Путь к файлу внутри папки актов, байты имён как в файловой системе, папки через «/». Ключ акта вместе с подразделением.';
COMMENT ON COLUMN kv_act.file IS 'Тот же путь текстом (имя не в UTF-8 прочитано как Windows-1251), например «Отработанные/ПД-3 05.03.2012.cod».';
COMMENT ON COLUMN kv_act.read_key IS 'Порядок чтения папки, как его читает программа: сначала акты папки по имени без учёта регистра, потом вложенные папки. Отчёты упорядочивают по нему (ORDER BY read_key); зависит только от пути.';
COMMENT ON COLUMN kv_act.top IS 'Акт лежит в самой папке актов (а не в «Отработанные» или ниже): его читают отчёты о сроках и анализ.';
COMMENT ON COLUMN kv_act.hash IS 'BLAKE2b-256 байтов файла при последнем чтении.';
COMMENT ON COLUMN kv_act.size IS 'Размер файла в байтах.';
COMMENT ON COLUMN kv_act.stamp IS 'Размер, номер inode, время изменения и время смены атрибутов файла при чтении: файл, которого система с тех пор не касалась, не читается снова. Пусто: прочитать при следующей загрузке.';
COMMENT ON COLUMN kv_act.header IS 'Десять текстов заголовка акта в порядке файла: дата проверки, околоток (ПД), станция или перегон, дорожный мастер, председатель комиссии и его должность, два члена комиссии с должностями.';
COMMENT ON COLUMN kv_act.inspection IS 'Дата проверки из заголовка числом дней от 30.12.1899; NULL, если в заголовке не дата. Датой: представление kv_acts.';
COMMENT ON COLUMN kv_act.records IS 'Сколько замечаний акта загружено.';
COMMENT ON COLUMN kv_act.damaged IS 'Файл повреждён: загружены только замечания до повреждения.';
COMMENT ON COLUMN kv_act.extra_data IS 'В файле больше данных, чем указано в нём: лишнее не читалось.';
COMMENT ON COLUMN kv_act.read_fault IS 'Что нашла программа при чтении повреждённого файла: где повреждение или сколько лишних байтов.';
COMMENT ON COLUMN kv_act.unreadable IS 'Почему последняя загрузка не смогла прочитать файл (акт в архиве остался, каким был загружен раньше); NULL, если прочитала.';
COMMENT ON COLUMN kv_act.deleted IS 'Файла больше нет в папке актов: акт не входит в отчёты, но хранится.';
COMMENT ON COLUMN kv_act.counted IS 'Замечания акта учтены в kv_repeat_place (считает загрузка в последнем шаге; у акта, помеченного удалёнными, - false).';
COMMENT ON COLUMN kv_act.deleted_at IS 'Когда загрузка не нашла файл в папке; по нему удаляются старые удалённые акты.';
COMMENT ON COLUMN kv_act.loaded_at IS 'Когда замечания акта записаны в архив.';
COMMENT ON COLUMN kv_act.loaded_by IS 'Загрузка (kv_sync.sync_id), записавшая замечания акта.';

COMMENT ON TABLE kv_defect IS 'Замечания актов: по строке на замечание, в порядке акта. Даты - числами дней от 30.12.1899, как в файле; датами и текстами: представление kv_defects.';
COMMENT ON COLUMN kv_defect.division IS 'Подразделение акта.';
COMMENT ON COLUMN kv_defect.act_id IS 'Акт (kv_act.act_id).';
COMMENT ON COLUMN kv_defect.seq IS 'Место замечания в акте, с 0; в отчётах и в kv_defects номер - seq + 1.';
COMMENT ON COLUMN kv_defect.place IS 'Место: стрелочный перевод, путь, км и пикет, как в акте.';
COMMENT ON COLUMN kv_defect.kind IS 'Вид недостатка (kv_defect_kind.kind); 0 - свободный текст, он весь в detail.';
COMMENT ON COLUMN kv_defect.detail IS 'Текст замечания: для вида 0 всё предложение, для вида с замером - значение, дополняющее фразу; иначе пусто.';
COMMENT ON COLUMN kv_defect.due IS 'Срок устранения числом дней от 30.12.1899; 0 - срока нет.';
COMMENT ON COLUMN kv_defect.resp_index IS 'Ответственный: 0-4 - должность из kv_responsible (1 - дорожный мастер своего околотка), 5 и больше - лицо по имени из resp_name.';
COMMENT ON COLUMN kv_defect.resp_name IS 'Имя ответственного, если resp_index 5 или больше.';
COMMENT ON COLUMN kv_defect.done IS 'Дата устранения числом дней от 30.12.1899; 0 - не устранено.';
COMMENT ON COLUMN kv_defect.station IS 'Станция или перегон.';
COMMENT ON COLUMN kv_defect.section IS 'Околоток (номер ПД).';

COMMENT ON TABLE kv_sync IS 'Журнал загрузок: по строке на запуск karvelon-tool sync. Строка появляется в начале загрузки и заполняется в её последнем шаге; строка без finished - загрузка идёт или прервана, и следующая исправит оставленное ею.';
COMMENT ON COLUMN kv_sync.division IS 'Загружаемое подразделение.';
COMMENT ON COLUMN kv_sync.sync_id IS 'Номер загрузки.';
COMMENT ON COLUMN kv_sync.computer IS 'Компьютер, на котором работал karvelon-tool.';
COMMENT ON COLUMN kv_sync.os_user IS 'Пользователь системы, запустивший загрузку.';
COMMENT ON COLUMN kv_sync.db_user IS 'Пользователь базы данных.';
COMMENT ON COLUMN kv_sync.folder IS 'Папка актов, полный путь.';
COMMENT ON COLUMN kv_sync.tool_version IS 'Версия karvelon-tool.';
COMMENT ON COLUMN kv_sync.started IS 'Начало загрузки.';
COMMENT ON COLUMN kv_sync.finished IS 'Окончание загрузки; NULL - загрузка идёт или прервана.';
COMMENT ON COLUMN kv_sync.outcome IS 'Итог: «успешно»; «с ошибками чтения» (повреждённые или непрочитанные акты, остальные загружены); «остановлена» (ошибка базы, причина в failure).';
COMMENT ON COLUMN kv_sync.added IS 'Актов добавлено.';
COMMENT ON COLUMN kv_sync.replaced IS 'Актов заменено (файл изменился).';
COMMENT ON COLUMN kv_sync.moved IS 'Актов перенесено в другую папку без изменений (например, в «Отработанные»).';
COMMENT ON COLUMN kv_sync.revived IS 'Актов, помеченных удалёнными, снова найдено в папке.';
COMMENT ON COLUMN kv_sync.unchanged IS 'Актов без изменений.';
COMMENT ON COLUMN kv_sync.deleted IS 'Актов помечено удалёнными.';
COMMENT ON COLUMN kv_sync.damaged IS 'Загружено повреждённых актов (насколько прочитаны).';
COMMENT ON COLUMN kv_sync.unreadable IS 'Актов не прочитано (остались в архиве, какими были).';
COMMENT ON COLUMN kv_sync.records IS 'Замечаний записано.';
COMMENT ON COLUMN kv_sync.failure IS 'Почему загрузка остановлена.';

COMMENT ON TABLE kv_defect_kind IS 'Виды недостатков программы (121): фраза, срок в днях и лист проверки. Заполняется загрузкой из каталога программы.';
COMMENT ON COLUMN kv_defect_kind.kind IS 'Номер вида, как в файле акта.';
COMMENT ON COLUMN kv_defect_kind.phrase IS 'Фраза замечания; у вида с замером её дополняет значение из kv_defect.detail.';
COMMENT ON COLUMN kv_defect_kind.days IS 'Дней от проверки до срока устранения (затем срок переносится с выходных и праздников); NULL - вид больше не отмечается, но встречается в старых актах.';
COMMENT ON COLUMN kv_defect_kind.checklist IS 'Лист проверки: «Стрелочный перевод» или «Путь».';
COMMENT ON COLUMN kv_defect_kind.measured IS 'Вид с замером: фразу дополняет значение.';

COMMENT ON TABLE kv_responsible IS 'Ответственные за устранение, которых предлагает программа (kv_defect.resp_index 0-4).';
COMMENT ON COLUMN kv_responsible.resp_index IS 'Номер в списке программы.';
COMMENT ON COLUMN kv_responsible.title IS 'Обозначение, как в отчётах; у дорожного мастера к нему добавляется околоток (ПД-3).';
COMMENT ON COLUMN kv_responsible.post IS 'Должность.';

COMMENT ON TABLE kv_repeat_place IS 'Счётчики поиска повторений: сколько замечаний актов из папок (без помеченных удалёнными) записано на одно место - вид, станция, место и околоток (для свободного текста вместо околотка сам текст). Ведёт загрузка; читать удобнее через kv_repeats и kv_repeated_kinds.';
COMMENT ON COLUMN kv_repeat_place.division IS 'Подразделение.';
COMMENT ON COLUMN kv_repeat_place.kind IS 'Вид недостатка; 0 - свободный текст.';
COMMENT ON COLUMN kv_repeat_place.station IS 'Станция или перегон.';
COMMENT ON COLUMN kv_repeat_place.place IS 'Место.';
COMMENT ON COLUMN kv_repeat_place.section IS 'Околоток; пусто у свободного текста (не сравнивается).';
COMMENT ON COLUMN kv_repeat_place.text IS 'Текст свободного замечания (вид 0); пусто у остальных видов.';
COMMENT ON COLUMN kv_repeat_place.records IS 'Сколько замечаний учтённых актов (kv_act.counted) записано на это место; 0 - ни одного сейчас.';
COMMENT ON FUNCTION kv_count_repeats(text) IS 'Прибавляет к kv_repeat_place замечания ещё не учтённых актов подразделения; вызывается загрузкой в её последнем шаге.';
COMMENT ON FUNCTION kv_uncount_repeats(text, bigint[]) IS 'Вычитает из kv_repeat_place замечания данных актов подразделения перед их заменой или пометкой удалёнными; вызывается загрузкой.';

COMMENT ON FUNCTION kv_day_date(double precision) IS 'Число дней от 30.12.1899, как в файлах актов, датой; NULL для 0 (нет даты) и для того, что датой не является.';
COMMENT ON FUNCTION kv_today_day() IS 'Сегодняшний день числом дней от 30.12.1899, как его считают отчёты.';

COMMENT ON VIEW kv_acts IS 'Акты, которые сейчас в папках актов, с датой проверки и заголовком по полям.';
COMMENT ON COLUMN kv_acts.division IS 'Подразделение.';
COMMENT ON COLUMN kv_acts.act_id IS 'Номер акта в архиве (kv_act.act_id).';
COMMENT ON COLUMN kv_acts.file IS 'Путь к файлу акта внутри папки актов.';
COMMENT ON COLUMN kv_acts.section IS 'Околоток (ПД) из заголовка.';
COMMENT ON COLUMN kv_acts.station IS 'Станция или перегон из заголовка.';
COMMENT ON COLUMN kv_acts.master IS 'Дорожный мастер.';
COMMENT ON COLUMN kv_acts.chair_name IS 'Председатель комиссии.';
COMMENT ON COLUMN kv_acts.chair_title IS 'Должность председателя.';
COMMENT ON COLUMN kv_acts.member1_name IS 'Первый член комиссии.';
COMMENT ON COLUMN kv_acts.member1_title IS 'Его должность.';
COMMENT ON COLUMN kv_acts.member2_name IS 'Второй член комиссии.';
COMMENT ON COLUMN kv_acts.member2_title IS 'Его должность.';
COMMENT ON COLUMN kv_acts.records IS 'Замечаний в акте.';
COMMENT ON COLUMN kv_acts.unreadable IS 'Почему последняя загрузка не смогла прочитать файл; NULL, если прочитала.';
COMMENT ON COLUMN kv_acts.loaded_at IS 'Когда замечания акта записаны в архив.';
COMMENT ON COLUMN kv_acts.loaded_by IS 'Загрузка (kv_sync.sync_id), записавшая замечания акта.';
COMMENT ON COLUMN kv_acts.in_acts_folder IS 'Акт в самой папке актов (не в «Отработанные»).';
COMMENT ON COLUMN kv_acts.inspection_date IS 'Дата проверки; NULL, если в заголовке не дата.';
COMMENT ON COLUMN kv_acts.read_incompletely IS 'Файл прочитан не полностью (повреждён или в нём лишние данные).';

COMMENT ON VIEW kv_defects IS 'Замечания актов, которые сейчас в папках актов: даты датами, вид с фразой, ответственный так, как его пишут отчёты, и состояние на сегодня.';
COMMENT ON COLUMN kv_defects.division IS 'Подразделение.';
COMMENT ON COLUMN kv_defects.act_id IS 'Акт (kv_act.act_id).';
COMMENT ON COLUMN kv_defects.file IS 'Путь к файлу акта внутри папки актов.';
COMMENT ON COLUMN kv_defects.in_acts_folder IS 'Акт в самой папке актов (не в «Отработанные»).';
COMMENT ON COLUMN kv_defects.inspection_date IS 'Дата проверки акта.';
COMMENT ON COLUMN kv_defects.station IS 'Станция или перегон.';
COMMENT ON COLUMN kv_defects.section IS 'Околоток (номер ПД).';
COMMENT ON COLUMN kv_defects.place IS 'Место: стрелочный перевод, путь, км и пикет.';
COMMENT ON COLUMN kv_defects.kind IS 'Вид недостатка; 0 - свободный текст.';
COMMENT ON COLUMN kv_defects.phrase IS 'Фраза вида (kv_defect_kind.phrase).';
COMMENT ON COLUMN kv_defects.detail IS 'Текст свободного замечания или значение замера.';
COMMENT ON COLUMN kv_defects.number IS 'Номер замечания в акте, с 1.';
COMMENT ON COLUMN kv_defects.defect IS 'Замечание целиком, как в отчётах: место и недостаток.';
COMMENT ON COLUMN kv_defects.due_date IS 'Срок устранения; NULL - срока нет.';
COMMENT ON COLUMN kv_defects.responsible IS 'Ответственный, как в отчётах: ПДБ, ПД-3, ПЧУ, ПЧЗ, ПЧ или имя.';
COMMENT ON COLUMN kv_defects.responsible_post IS 'Должность ответственного.';
COMMENT ON COLUMN kv_defects.due_day IS 'Срок устранения числом дней от 30.12.1899, как в файле акта.';
COMMENT ON COLUMN kv_defects.done_day IS 'Дата устранения числом дней от 30.12.1899, как в файле акта; 0 - не устранено.';
COMMENT ON COLUMN kv_defects.done_date IS 'Дата устранения; NULL - не устранено.';
COMMENT ON COLUMN kv_defects.state IS 'На сегодня: «в работе», «просрочено», «выполнено», «выполнено не в срок».';

COMMENT ON VIEW kv_overdue IS 'Просроченные на сегодня замечания актов самой папки актов, как их перечисляет отчёт overdue.';
COMMENT ON COLUMN kv_overdue.division IS 'Подразделение.';
COMMENT ON COLUMN kv_overdue.act_id IS 'Акт (kv_act.act_id).';
COMMENT ON COLUMN kv_overdue.file IS 'Файл акта.';
COMMENT ON COLUMN kv_overdue.number IS 'Номер замечания в акте, с 1.';
COMMENT ON COLUMN kv_overdue.station IS 'Станция или перегон.';
COMMENT ON COLUMN kv_overdue.place IS 'Место.';
COMMENT ON COLUMN kv_overdue.kind IS 'Вид недостатка; 0 - свободный текст.';
COMMENT ON COLUMN kv_overdue.defect IS 'Замечание целиком, как в отчётах.';
COMMENT ON COLUMN kv_overdue.due_date IS 'Срок устранения; NULL - срока нет.';
COMMENT ON COLUMN kv_overdue.responsible IS 'Ответственный, как в отчётах.';
COMMENT ON COLUMN kv_overdue.responsible_post IS 'Должность ответственного.';
COMMENT ON COLUMN kv_overdue.days_overdue IS 'На сколько дней просрочено; NULL, если срока нет.';
COMMENT ON VIEW kv_overdue_by_responsible IS 'Просрочено на сегодня: по подразделениям и ответственным.';
COMMENT ON COLUMN kv_overdue_by_responsible.division IS 'Подразделение.';
COMMENT ON COLUMN kv_overdue_by_responsible.responsible IS 'Ответственный, как в отчётах.';
COMMENT ON COLUMN kv_overdue_by_responsible.responsible_post IS 'Должность ответственного.';
COMMENT ON COLUMN kv_overdue_by_responsible.overdue IS 'Замечаний просрочено.';
COMMENT ON COLUMN kv_overdue_by_responsible.oldest_due_date IS 'Самый ранний из пропущенных сроков.';

COMMENT ON VIEW kv_repeats IS 'Повторяющиеся замечания, как их находит поиск повторений: одно и то же место, станция, вид и околоток (или текст свободного замечания) в двух записях и более, по всем актам подразделения с «Отработанные».';
COMMENT ON COLUMN kv_repeats.division IS 'Подразделение.';
COMMENT ON COLUMN kv_repeats.kind IS 'Вид недостатка; 0 - свободный текст.';
COMMENT ON COLUMN kv_repeats.station IS 'Станция или перегон.';
COMMENT ON COLUMN kv_repeats.place IS 'Место.';
COMMENT ON COLUMN kv_repeats.section IS 'Околоток; у свободного замечания не сравнивается.';
COMMENT ON COLUMN kv_repeats.text IS 'Текст свободного замечания (вид 0).';
COMMENT ON COLUMN kv_repeats.records IS 'Сколько раз замечание записано.';
COMMENT ON VIEW kv_repeated_kinds IS 'Какие виды недостатков повторяются чаще всего по дороге.';
COMMENT ON COLUMN kv_repeated_kinds.kind IS 'Вид недостатка; 0 - свободный текст.';
COMMENT ON COLUMN kv_repeated_kinds.phrase IS 'Фраза вида.';
COMMENT ON COLUMN kv_repeated_kinds.places IS 'Мест, где вид повторялся.';
COMMENT ON COLUMN kv_repeated_kinds.records IS 'Записей на этих местах.';
COMMENT ON COLUMN kv_repeated_kinds.repetitions IS 'Повторов: записей сверх первой на каждом месте.';
COMMENT ON COLUMN kv_repeated_kinds.divisions IS 'В скольких подразделениях.';

COMMENT ON VIEW kv_division_sync IS 'Загрузки по подразделениям: последняя начатая и последняя завершённая.';
COMMENT ON COLUMN kv_division_sync.division IS 'Подразделение.';
COMMENT ON COLUMN kv_division_sync.last_started IS 'Начало последней загрузки.';
COMMENT ON COLUMN kv_division_sync.last_computer IS 'Компьютер последней загрузки.';
COMMENT ON COLUMN kv_division_sync.last_finished_ok IS 'Последняя загрузка завершилась; false - идёт, прервана или остановлена.';
COMMENT ON COLUMN kv_division_sync.last_outcome IS 'Итог последней загрузки.';
COMMENT ON COLUMN kv_division_sync.last_finished IS 'Окончание последней завершённой загрузки.';
COMMENT ON COLUMN kv_division_sync.folder IS 'Папка актов последней завершённой загрузки.';
COMMENT ON COLUMN kv_division_sync.days_since_finished IS 'Дней с последней завершённой загрузки.';

COMMENT ON SEQUENCE kv_act_id_seq IS 'Номера актов (kv_act.act_id).';
COMMENT ON SEQUENCE kv_sync_id_seq IS 'Номера загрузок (kv_sync.sync_id).';

INSERT INTO kv_schema (version) VALUES (2);
