#!/usr/bin/env bash
# Starts the local PostgreSQL cluster the tests use and makes their role and
# database. The tests read the connection from QUELVO_TEST_PG_* (see
# scripts/test.sh); nothing here is used by the program itself.
set -euo pipefail
ver=$(ls /usr/lib/postgresql | sort -n | tail -1)
if ! pg_lsclusters -h | awk '{print $1" "$2" "$4}' | grep -q "^$ver main online"; then
  pg_lsclusters -h | grep -q "^$ver *main" || pg_createcluster "$ver" main >/dev/null
  pg_ctlcluster "$ver" main start
fi
user=${QUELVO_TEST_PG_USER:-quelvo_test}
pass=${QUELVO_TEST_PG_PASSWORD:-quelvo_test}
db=${QUELVO_TEST_PG_DB:-quelvo_test}
su postgres -c "psql -qtAc \"SELECT 1 FROM pg_roles WHERE rolname='$user'\"" | grep -q 1 ||
  su postgres -c "psql -qc \"CREATE ROLE $user LOGIN CREATEDB PASSWORD '$pass'\""
su postgres -c "psql -qtAc \"SELECT 1 FROM pg_database WHERE datname='$db'\"" | grep -q 1 ||
  su postgres -c "createdb -O $user $db"
