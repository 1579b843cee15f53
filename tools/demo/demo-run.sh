#!/usr/bin/env bash
# The program steps of the main demonstration, on built programs, in a fresh work folder: a
# simulated company made from a fixture, an administration database with that company and one
# user, the sync host, a first logon of a new device and a second one that brings the device's
# offline work, the invoice as the company holds it, the requests of the round trip, the host's
# event history, the host stopped, and the database check of what the sync left.
#
# Usage: demo-run.sh <build folder> <source folder> <work folder> <details file>
# Prints a line per step with its time and what it showed; everything the programs printed
# goes to the details file. Exit status 0 when every step succeeded.
set -euo pipefail

build="$1"
source="$2"
home="$3"
details="$4"

qbsim="$build/tools/qbsim/qbsim"
setup="$build/testing/sync/tovalo_demo_setup"
host="$build/testing/tovalo_sync_host"
device_client="$build/testing/sync/tovalo_device_client"
demo="$build/tools/demo/tovalo-demo"
company="$home/DemoCompany.qbsim"
device="$home/device"
user=Anna
export TOVALO_HOME="$home"

# What the demo writes is private to its user, as the programs keep their own files.
umask 077
mkdir -p "$home" "$device"
: >"$details"
host_pid=""
stop_host() {
  if [ -n "$host_pid" ]; then
    kill -TERM "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
    host_pid=""
  fi
}
trap stop_host EXIT

step_started=0
step() {
  out=""
  step_started=$(date +%s.%N)
  step_name="$1"
  printf '\n== %s\n' "$step_name" >>"$details"
}
done_step() {
  local spent
  spent=$(awk -v a="$step_started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  printf '  %-46s %5ss  %s\n' "$step_name" "$spent" "${1:-}"
}
fail() {
  printf '  %-46s failed: %s (details in %s)\n' "$step_name" "$1" "$details" >&2
  [ -z "$out" ] || printf '%s\n' "$out" | tail -n 5 | sed 's/^/      /' >&2
  exit 1
}
# Runs a program with its output added to the details file and kept in $out.
out=""
run() {
  local status=0
  out="$("$@" 2>&1)" || status=$?
  printf '%s\n' "$out" >>"$details"
  return $status
}

# A port nothing listens on.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

step "Company file from the CA fixture (qbsim)"
run "$qbsim" create "$source/platform/qb/fixtures/company_ca.xml" "$company" ||
  fail "qbsim create"
run "$qbsim" list "$company" || fail "qbsim list"
done_step "$(printf '%s\n' "$out" | grep -c .) objects"

step "Administration database and registry"
port="$(free_port)" || fail "no free port"
run "$setup" install --company "$company" --port "$port" --user "$user" || fail "set-up"
done_step "company SyncMethod 1, SyncResolution 4; user $user; port $port"

step "Sync host started"
"$host" >>"$details" 2>&1 &
host_pid=$!
host_log="$home/tovalo_sync_host.log"
for _ in $(seq 200); do
  grep -q "Server started ok." "$host_log" 2>/dev/null && break
  kill -0 "$host_pid" 2>/dev/null || fail "the host ended at start"
  sleep 0.1
done
grep -q "Server started ok." "$host_log" 2>/dev/null || fail "the host did not start"
done_step "pid $host_pid on 127.0.0.1:$port"

# The records per table of a device client's output, as "Table n, Table n, ...".
received_tables() {
  printf '%s\n' "$out" | awk '/^  received: / { printf "%s%s %s", sep, $2, $3; sep = ", " }'
}
received_total() {
  printf '%s\n' "$out" | awk '/^  received: / { n += $3 } END { print n + 0 }'
}
answer_line() {
  printf '%s\n' "$out" | sed -n "s/^  $1: //p" | tail -n 1
}

step "First logon of a new device"
run "$device_client" --port "$port" --name "$user" --folder "$device" ||
  fail "the logon did not complete"
first_total="$(received_total)"
done_step "reset $(answer_line reset), server state $(answer_line 'server state')"
printf '      received %s records: %s\n' "$first_total" "$(received_tables)"

step "Offline work on the device"
run "$setup" offline-work --received "$device/UsrToPdaTfr.tfr" --out "$device/PdaToUsr.tfr" ||
  fail "the device file"
done_step "a new customer and an invoice of two lines, signed"

step "Second logon with the offline work"
run "$device_client" --port "$port" --name "$user" --folder "$device" \
  --pdatousr "$device/PdaToUsr.tfr" || fail "the logon did not complete"
second_total="$(received_total)"
done_step "server message \"$(answer_line 'server message')\", state $(answer_line 'server state')"
printf '      received %s records\n' "$second_total"

step "The invoice in the company (qbsim)"
run "$qbsim" list "$company" Invoice || fail "qbsim list"
txn_id="$(printf '%s\n' "$out" | awk -F'\t' '$4 == "D-1001" { print $2 }' | head -n 1)"
[ -n "$txn_id" ] || fail "the company holds no invoice D-1001"
run "$qbsim" show "$company" "$txn_id" || fail "qbsim show"
invoice="$out"
done_step "TxnID $txn_id"
# The aggregate on one line, then an element's text; each line and data extension on a line.
flat="$(printf '%s' "$invoice" | tr -d '\n' | sed 's/>[[:space:]]*</></g')"
text_of() { printf '%s' "$2" | sed -n "s#.*<$1>\([^<]*\)</$1>.*#\1#p"; }
printf '      customer: %s\n' "$(text_of FullName "${flat%%</CustomerRef>*}")"
printf '%s' "$flat" | sed 's#</InvoiceLineRet>#&\n#g' | sed -n 's#.*<InvoiceLineRet>##p' |
  while read -r line; do
    printf '      line: %s, quantity %s, rate %s, amount %s\n' "$(text_of FullName "$line")" \
      "$(text_of Quantity "$line")" "$(text_of Rate "$line")" "$(text_of Amount "$line")"
  done
printf '%s' "$flat" | sed 's#</DataExtRet>#&\n#g' | sed -n 's#.*<DataExtRet>##p' |
  while read -r ext; do
    printf '      data extension: %s = %s\n' "$(text_of DataExtName "$ext")" \
      "$(text_of DataExtValue "$ext")"
  done

step "Requests of the round trip (qbsim traffic)"
run "$qbsim" traffic "$company" || fail "qbsim traffic"
done_step "$(printf '%s\n' "$out" | grep -c .) requests"
# A traffic line: time, HRESULT, request kind, requestID, status code, keys. Shown as the kinds
# with their status code in the order they first came, each with its count.
printf '%s\n' "$out" | awk -F'\t' '
  NF >= 5 {
    what = ($3 == "" ? "failed call " $2 : $3) " " $5
    if (!(what in n)) order[++k] = what
    n[what]++
  }
  END {
    for (i = 1; i <= k; i++) {
      item = order[i] " x" n[order[i]] (i < k ? "," : "")
      if (line != "" && length(line) + length(item) > 84) { print "      " line; line = "" }
      line = line (line == "" ? "" : " ") item
    }
    if (line != "") print "      " line
  }'

step "Event history (host log)"
# The log's lines with their time of day only; the console shows the logon with the device's
# work without the per-table lines and the parameter lists.
events="$(sed -e 's/^[A-Za-z]*, [A-Za-z]* [0-9]*, [0-9]*, //' -e '/^[0-9:]*  -*$/d' "$host_log")"
printf '%s\n' "$events" >>"$details"
done_step "$(printf '%s\n' "$events" | grep -c .) lines, the second logon's:"
printf '%s\n' "$events" |
  awk '/Connection Requested/ { logon++ } logon == 2 { print } logon == 2 && /sync end/ { exit }' |
  grep -v -e '^ ' -e 'into Tovalo' -e 'Sending Xml' -e 'Loading Xml' | sed 's/^/      /'

step "Sync host stopped"
stop_host
done_step

step "Database check"
run "$demo" check || fail "the check failed"
done_step "$(printf '%s\n' "$out" | grep -o 'Report completed.*' | tail -n 1)"

printf '\nSynced: %s records to the new device, %s device records (a customer, an invoice and\n' \
  "$first_total" 4
printf 'its two lines) through the simulated company and back (%s records).\n' "$second_total"
