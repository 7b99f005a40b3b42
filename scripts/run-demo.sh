#!/usr/bin/env bash
# Builds Quelvo and runs the main job on a demo database:
#   scripts/run-demo.sh                    the embedded default (SQLite)
#   scripts/run-demo.sh --engine=postgres  a PostgreSQL database on the local
#                                          server that scripts/start-postgres.sh
#                                          starts
# Installs the packages, builds the program, makes the demo database and
# repair list when none is there (SQLite: demo/quelvo.db with drive c as
# demo/c; PostgreSQL: the database quelvo_demo, with the working folder
# demo/postgres and drive c as demo/postgres/c), and runs build/app/quelvo in
# the working folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
engine=sqlite
for arg in "$@"; do
  case $arg in
    --engine=sqlite) engine=sqlite ;;
    --engine=postgres) engine=postgres ;;
    *) echo "usage: $0 [--engine=sqlite|--engine=postgres]" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh
build=${QUELVO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target quelvo
case $build in
  /*) exe=$build/app/quelvo ;;
  *) exe=$root/$build/app/quelvo ;;
esac

# The shared library of an installed ODBC driver, by its name in odbcinst.ini.
driver_library() {
  local lib
  lib=$(odbcinst -q -d -n "$1" | sed -n 's/^Driver=//p')
  case $lib in
    /*) echo "$lib" ;;
    *) ls /usr/lib/*/odbc/"$lib" | head -1 ;;
  esac
}

demo=$root/demo
if [ "$engine" = sqlite ]; then
  mkdir -p "$demo/c/qox"
  # A demo database and repair list, when none is there yet.
  if [ ! -s "$demo/quelvo.db" ]; then
    rm -f "$demo/quelvo.db.new"
    sqlite3 -bail "$demo/quelvo.db.new" < db/sqlite/schema.sql
    sqlite3 -bail "$demo/quelvo.db.new" < db/demo/demo.sql
    mv "$demo/quelvo.db.new" "$demo/quelvo.db"
  fi
  [ -f "$demo/c/qox/malosdef.xls" ] || cp db/demo/malosdef.xls "$demo/c/qox/malosdef.xls"

  # The data source "qox" on the SQLite ODBC driver; Timeout=1 makes a write
  # that meets another connection's lock fail at once (the program retries),
  # FKSupport=1 enforces references as a server does, NoCreat=1 keeps the
  # driver from making an empty database where none is, and the write-ahead
  # journal with a full sync per commit lets readers work beside the run
  # while a committed batch survives a power cut.
  cat > "$demo/odbc.ini" <<INI
[qox]
Driver=$(driver_library SQLite3)
Database=$demo/quelvo.db
Timeout=1
FKSupport=1
NoCreat=1
JournalMode=WAL
SyncPragma=FULL
INI
  chmod 600 "$demo/odbc.ini"
  export ODBCINI=$demo/odbc.ini ODBCSYSINI=$demo
  cd "$demo"
  exec "$exe"
fi

# PostgreSQL: the server and the role of scripts/start-postgres.sh, the
# database quelvo_demo (QUELVO_PG_* change them).
host=${QUELVO_PG_HOST:-127.0.0.1}
port=${QUELVO_PG_PORT:-5432}
user=${QUELVO_PG_USER:-${QUELVO_TEST_PG_USER:-quelvo_test}}
password=${QUELVO_PG_PASSWORD:-${QUELVO_TEST_PG_PASSWORD:-quelvo_test}}
db=${QUELVO_PG_DB:-quelvo_demo}
QUELVO_TEST_PG_USER=$user QUELVO_TEST_PG_PASSWORD=$password bash scripts/start-postgres.sh
su postgres -c "psql -qtAc \"SELECT 1 FROM pg_database WHERE datname='$db'\"" | grep -q 1 ||
  su postgres -c "createdb -O '$user' '$db'"
export PGPASSWORD=$password
pg() { psql -X -q -h "$host" -p "$port" -U "$user" -d "$db" -v ON_ERROR_STOP=1 "$@"; }
# The tables and demo rows, in one transaction, when they are not there.
if [ "$(pg -tAc "SELECT to_regclass('stkmov') IS NOT NULL")" != t ]; then
  cat db/postgres/schema.sql db/demo/demo.sql | pg -1 -f -
fi
unset PGPASSWORD

work=$demo/postgres
mkdir -p "$work/c/qox"
[ -f "$work/c/qox/malosdef.xls" ] || cp db/demo/malosdef.xls "$work/c/qox/malosdef.xls"
# The data source "qox" on psqlODBC. Protocol=7.4-0 leaves a failed statement
# to the program, which rolls it back alone under a savepoint of its own
# where the run goes on after it (7.4-2 would pay a savepoint round trip
# around every statement; 7.4-1 would roll back all the batch's work).
cat > "$work/odbc.ini" <<INI
[qox]
Driver=$(driver_library "PostgreSQL Unicode")
Servername=$host
Port=$port
Database=$db
Protocol=7.4-0
INI
# The login, for the program only: the settings file must be its owner's alone.
(umask 077 && printf 'db.user=%s\ndb.password=%s\n' "$user" "$password" > "$work/quelvo.conf")
chmod 600 "$work/odbc.ini" "$work/quelvo.conf"
export ODBCINI=$work/odbc.ini ODBCSYSINI=$work
cd "$work"
exec "$exe"
