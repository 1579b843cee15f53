#!/usr/bin/env bash
# The program steps of the main demonstration, on built programs, in a fresh work folder: a
# simulated company made from a fixture, an administration database with that company and one
# user, the sync host, a first logon of a new device and a second one that brings the device's
# offline work, the invoice as the company holds it, the requests of the round trip, the host's
# event history, the host stopped, and the database check of what the sync left; then a sample
# table printed through the desktop printer on two PDF printers, the files read back with
# pdfinfo and pdftotext and kept beside the details file ("<details>-prints").
#
# Usage: demo-run.sh <build folder> <source folder> <work folder> <details file>
# Prints a line per step with its time and what it showed; everything the programs printed
# goes to the details file. The work folder must be new or empty: one kept by an earlier run
# holds a company and databases that refer to each other, and is refused before anything is
# written. The run fails when the invoice the company holds differs from the one the device
# wrote. Exit status 0 when every step succeeded, 130 when interrupted.
set -euo pipefail

build="$1"
source="$2"
home="$3"
details="$4"

if [ -n "$(ls -A "$home" 2>/dev/null)" ]; then
  echo "The work folder $home holds the files of an earlier run: a kept folder cannot be used" \
    "again (its company file and databases refer to each other). Name a new or empty folder." >&2
  exit 1
fi

qbsim="$build/tools/qbsim/qbsim"
setup="$build/testing/sync/tovalo_demo_setup"
host="$build/testing/tovalo_sync_host"
device_client="$build/testing/sync/tovalo_device_client"
demo="$build/tools/demo/tovalo-demo"
print_sample="$build/tools/print_sample/tovalo-print-sample"
# The sample printouts are kept beside the details file, for a person to open.
prints="${details%.txt}-prints"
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
step_name="Start"
step() {
  out=""
  step_started=$(date +%s.%N)
  step_name="$1"
  printf '\n== %s\n' "$step_name" >>"$details"
}
# Ctrl-C reaches the program of the step too, which then fails: the step says it was interrupted
# (once), whichever of the two comes first.
interrupted=0
interrupt() {
  if [ "$interrupted" -eq 0 ]; then
    interrupted=1
    printf '  %-46s interrupted\n' "$step_name" >&2
  fi
  exit 130
}
trap interrupt INT TERM
done_step() {
  local spent
  spent=$(awk -v a="$step_started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  printf '  %-46s %5ss  %s\n' "$step_name" "$spent" "${1:-}"
}
fail() {
  if [ "$interrupted" -eq 1 ] || [ "$last_status" -eq 130 ] || [ "$last_status" -eq 143 ]; then
    interrupt
  fi
  printf '  %-46s failed: %s (details in %s)\n' "$step_name" "$1" "$details" >&2
  [ -z "$out" ] || printf '%s\n' "$out" | tail -n 5 | sed 's/^/      /' >&2
  exit 1
}
# Runs a program with its output added to the details file and kept in $out.
out=""
last_status=0
run() {
  last_status=0
  out="$("$@" 2>&1)" || last_status=$?
  printf '%s\n' "$out" >>"$details"
  return $last_status
}

# A port nothing listens on, below the range the system hands out to outgoing connections and
# to servers that ask for any port, so that no other program takes it before the host binds it.
free_port() {
  local port low=32768
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  [ "$low" -gt 21024 ] 2>/dev/null || low=32768
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % (low - 20000)))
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
# What the device file holds, as the set-up read it back: the invoice in the company must match.
written_value() { printf '%s\n' "$out" | sed -n "s/^  $1: //p"; }
device_records="$(written_value records)"
device_invoice="$(written_value invoice)"
invoice_ref="${device_invoice%%, customer *}"
device_customer="${device_invoice#*, customer }"
device_lines="$(written_value line)"
device_signature="$(written_value signature)"
line_count="$(printf '%s\n' "$device_lines" | grep -c .)" || true
[ -n "$device_records" ] && [ -n "$invoice_ref" ] && [ "$line_count" -gt 0 ] ||
  fail "the set-up did not show what the device file holds"
done_step "$device_records records: $device_customer, invoice $invoice_ref of $line_count lines"

step "Second logon with the offline work"
run "$device_client" --port "$port" --name "$user" --folder "$device" \
  --pdatousr "$device/PdaToUsr.tfr" || fail "the logon did not complete"
second_total="$(received_total)"
done_step "server message \"$(answer_line 'server message')\", state $(answer_line 'server state')"
printf '      received %s records\n' "$second_total"

step "The invoice in the company (qbsim)"
run "$qbsim" list "$company" Invoice || fail "qbsim list"
txn_id="$(printf '%s\n' "$out" | awk -F'\t' -v ref="$invoice_ref" '$4 == ref { print $2 }' |
  head -n 1)"
[ -n "$txn_id" ] || fail "the company holds no invoice $invoice_ref"
run "$qbsim" show "$company" "$txn_id" || fail "qbsim show"
invoice="$out"
done_step "TxnID $txn_id"
# The aggregate on one line, then an element's text; each line and data extension on a line.
flat="$(printf '%s' "$invoice" | tr -d '\n' | sed 's/>[[:space:]]*</></g')"
text_of() { printf '%s' "$2" | sed -n "s#.*<$1>\([^<]*\)</$1>.*#\1#p"; }
# The text of XML as it reads: the five entities the company writes turned back.
unescape() { sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g'; }
company_customer="$(text_of FullName "${flat%%</CustomerRef>*}" | unescape)"
company_lines="$(printf '%s' "$flat" | sed 's#</InvoiceLineRet>#&\n#g' |
  sed -n 's#.*<InvoiceLineRet>##p' | while read -r line; do
    printf '%s, quantity %s, rate %s, amount %s\n' "$(text_of FullName "$line" | unescape)" \
      "$(text_of Quantity "$line")" "$(text_of Rate "$line")" "$(text_of Amount "$line")"
  done)"
company_extensions="$(printf '%s' "$flat" | sed 's#</DataExtRet>#&\n#g' |
  sed -n 's#.*<DataExtRet>##p' | while read -r ext; do
    printf '%s = %s\n' "$(text_of DataExtName "$ext")" "$(text_of DataExtValue "$ext" | unescape)"
  done)"
printf '      customer: %s\n' "$company_customer"
printf '%s\n' "$company_lines" | sed 's/^/      line: /'
printf '%s\n' "$company_extensions" | sed 's/^/      data extension: /'

# The invoice must be the one the device wrote: its customer, its lines with their amounts (as
# numbers: the company writes 2 where the device wrote 2.00), the user who wrote it and the
# signature.
numbers() {
  sed -E 's/^(.*), quantity ([^,]*), rate ([^,]*), amount ([^,]*)$/\1\t\2\t\3\t\4/' |
    awk -F'\t' 'NF == 4 { printf "%s, quantity %.5f, rate %.5f, amount %.2f\n", $1, $2, $3, $4 }
                NF != 4 { print "unreadable line: " $0 }'
}
extension() { printf '%s\n' "$company_extensions" | sed -n "s/^$1 = //p"; }
differences=""
differ() { differences="$differences${differences:+; }$1"; }
[ "$company_customer" = "$device_customer" ] ||
  differ "customer \"$company_customer\", the device wrote \"$device_customer\""
[ "$(printf '%s\n' "$company_lines" | numbers)" = "$(printf '%s\n' "$device_lines" | numbers)" ] ||
  differ "its lines are not the device's"
[ "$(extension TovaloUserName)" = "$user" ] ||
  differ "TovaloUserName \"$(extension TovaloUserName)\", the device's user is $user"
[ "$(extension TovaloSignature)" = "$device_signature" ] ||
  differ "TovaloSignature \"$(extension TovaloSignature)\", the device wrote \"$device_signature\""
if [ -n "$differences" ]; then
  out="$(printf 'device lines:\n%s\ncompany lines:\n%s' "$device_lines" "$company_lines")"
  fail "the invoice differs from the device's: $differences"
fi
printf '      as the device wrote it: customer, %s lines, user and signature\n' "$line_count"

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

# A sample table through the desktop printer on two PDF printers, read back with poppler.
print_on() {
  step "Sample printed on \"$1\""
  run "$print_sample" "$1" "$prints" || fail "the sample did not print"
  local pdf info
  pdf="$(printf '%s\n' "$out" | sed -n 's/^[^/]*\(\/.*\.pdf\)$/\1/p' | tail -n 1)"
  [ -f "$pdf" ] || fail "no file was named"
  run pdfinfo "$pdf" || fail "pdfinfo cannot read $pdf"
  info="$out"
  done_step "$(printf '%s\n' "$info" | sed -n 's/^Pages: *//p') pages of $(printf '%s\n' "$info" |
    sed -n 's/^Page size: *//p')"
  run pdftotext -enc UTF-8 -layout -l 1 "$pdf" - || fail "pdftotext cannot read $pdf"
  printf '%s\n' "$out" | grep -v '^[[:space:]]*$' | head -n 4 | sed 's/^/      | /'
  printed_files+=("$pdf")
}
printed_files=()
mkdir -p "$prints"
print_on "PDF Letter"
print_on "PDF Receipt 58mm"

printf '\nSynced: %s records to the new device, %s device records (a customer, an invoice and\n' \
  "$first_total" "$device_records"
printf 'its %s lines) through the simulated company and back (%s records).\n' "$line_count" \
  "$second_total"
printf 'Printed: %s\n' "${printed_files[@]}"
