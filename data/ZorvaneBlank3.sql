-- Blank tournament database: the build turns this text into
-- data/ZorvaneBlank3.sdb with the sqlite3 shell.  A tournament file that is
-- missing or damaged is replaced by a copy of it.
--
-- Table texts below are stored as written (tabs and trailing blanks
-- included) and must stay byte for byte the ones the program creates.

BEGIN TRANSACTION;

-- One row per game; game 1 is the practice game.
CREATE TABLE games (
	tournament varchar(32),
	division varchar(32),
	room varchar(32),
	round varchar(32),
	tdrri integer NOT NULL,
	ignore default 'N',
	key4server varchar(64) default ''
);
CREATE UNIQUE INDEX gamesprim on games (tdrri);

-- One row per score event.  A second row for the same game, question and
-- event number is refused, so a repeated event updates the stored row.
CREATE TABLE quiz (
	tdrri integer NOT NULL,
	question integer,
	eventnum integer,
	name varchar(64),
	team integer,
	quizzer integer,
	event varchar(2),
	parm1 varchar(64),
	parm2 varchar(64),
	ts varchar(26),
	md5digest varchar(32)
);
CREATE UNIQUE INDEX quizprim on quiz (tdrri,question,eventnum);

-- The tables the program creates on a verification, present from the start.
CREATE TABLE jobs (
	jobkey integer NOT NULL,
	jobdatetime timestamp,
	state varchar(1),  			  
	ordered varchar(1),
	jobtype varchar(8),
	maxwait integer,
	headers varchar(8190),
	contents varchar(8190), 			  
	parm0 varchar(8190),
	parm1 varchar(8190), 
	parm2 varchar(8190),
	parm3 varchar(8190),
	parm4 varchar(8190)
);
CREATE UNIQUE INDEX jobprim on jobs (jobkey);
CREATE TABLE statitems (
	statname varchar(64) NOT NULL,
	tdrri integer
);
CREATE UNIQUE INDEX statitemsprim on statitems (statname,tdrri);
CREATE TABLE propitems (
	propsname varchar(256) NOT NULL,
	propsval varchar(256)
);
CREATE UNIQUE INDEX propsprim on propitems (propsname);
CREATE TABLE schedule (
	roundtime timestamp NOT NULL,
	tournament varchar(32),
	division varchar(32),
	room varchar(32),
	round varchar(32),
	team1 varchar(32),
	team2 varchar(32),
	team3 varchar(32),
	quizmaster varchar(32),
	contentjudge varchar(32),
	scorekeeper varchar(32),
	stats varchar(1024)
)
;
CREATE UNIQUE INDEX scheduleprim on schedule (roundtime,room);
CREATE TABLE bldgroom (
	bldg varchar(32) NOT NULL,
	room varchar(32) NOT NULL
)
;
CREATE UNIQUE INDEX bldgroomprim on bldgroom (bldg,room);
CREATE TABLE teamind (
	team varchar(32) NOT NULL,
	individual varchar(32) not null,
	role varchar(32),
	address1 varchar(48),
	address2 varchar(48),
	city varchar(48),
	state varchar(48),
	country varchar(48),
	postalcode varchar(32)
)
;
CREATE UNIQUE INDEX teamindprim on teamind (team,individual);

-- The practice game: three teams of five, a few answered questions.
INSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) VALUES ('Practice','Practice','Practice','1',1,'N','');
INSERT INTO quiz VALUES (1,1,0,'Practice',0,0,'RM','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,1,'N',0,0,'QT','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,2,'Red',0,0,'TN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,3,'Blue',1,1,'TN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,4,'Green',2,2,'TN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,5,'Red 1',0,0,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,6,'Red 2',0,1,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,7,'Red 3',0,2,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,8,'Red 4',0,3,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,9,'Red 5',0,4,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,10,'Blue 1',1,0,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,11,'Blue 2',1,1,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,12,'Blue 3',1,2,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,13,'Blue 4',1,3,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,14,'Blue 5',1,4,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,15,'Green 1',2,0,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,16,'Green 2',2,1,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,17,'Green 3',2,2,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,18,'Green 4',2,3,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,19,'Green 5',2,4,'QN','','','2011-04-03-09.00.00.000000','');
INSERT INTO quiz VALUES (1,1,20,'Red 1',0,0,'TC','','','2011-04-03-09.01.00.000000','');
INSERT INTO quiz VALUES (1,2,0,'Blue 2',1,1,'TE','','','2011-04-03-09.02.00.000000','');
INSERT INTO quiz VALUES (1,2,1,'Green 3',2,2,'TC','','','2011-04-03-09.02.00.000000','');
INSERT INTO quiz VALUES (1,3,0,'Red 4',0,3,'TC','','','2011-04-03-09.03.00.000000','');
INSERT INTO quiz VALUES (1,4,0,'Blue 5',1,4,'TC','','','2011-04-03-09.04.00.000000','');
INSERT INTO quiz VALUES (1,5,0,'Green 1',2,0,'TE','','','2011-04-03-09.05.00.000000','');

COMMIT;
