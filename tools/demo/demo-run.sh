#!/usr/bin/env bash
# The program steps of the main demonstration, on built programs, in a fresh work folder: a
# simulated company made from a fixture, the handheld's name in its device root and the server
# settings, the administration program (TovaloAdmin, headless, its window tree shown, the company
# added on its Company page and the handheld's user, found in the device root, assigned to it on
# its User page, its ping utility pinging its own server) serving devices, and the handheld program itself, headless
# and played by driver scripts: the first sync
# of a new handheld with its About screen, a customer changed in the company reaching it (with the
# device's log sent to the server), the salesperson's work on the handheld's screens (a new
# customer, an invoice for it with an item picked and one scanned, signed on the capture screen,
# and a phone that the company changed meanwhile too) and the sync that sends it; then the invoice
# as the company holds it, the signature it stored drawn as an image, the requests of the round
# trip, the phone conflict settled with PDA Wins on TovaloAdmin's Conflicts page (the program
# started again for a driver script of its own) and the device's phone in the company after the
# next sync, the program's event history, the Server page's history and the database viewer on
# the server database's Invoice table as the program's second driver script showed them, the
# program ended by SIGTERM, the database check of what the sync left and the invoice on the
# device after the sync; then the synced invoice the database viewer printed (its layout file,
# "PDF Letter") and a sample table printed through the desktop printer
# on two PDF printers, the files read back with pdfinfo and pdftotext and kept beside the details
# file ("<details>-prints"), where the signature's image is kept as "signature.bmp". Then
# TovaloAdmin runs once more, played by a driver script: it adds a company from a company file of the UK fixture and runs the demo
# company's batch update with "Commit Changes!". Last, TovaloVendorUrl puts a reseller's address
# into a sample setup program, its dialog played by a driver script, and the address is read back
# from the file. At the end, the inventory count: a count sheet made on the handheld (Lookup in
# the Items list) and synced, then TovaloAdmin imports bar codes, chooses the default items and
# sends the inventory adjustment review to a file.
#
# Usage: demo-run.sh <build folder> <source folder> <work folder> <details file>
# Prints a line per step with its time and what it showed; everything the programs printed
# goes to the details file. The work folder must be new or empty: one kept by an earlier run
# holds a company and databases that refer to each other, and is refused before anything is
# written. The run fails when the invoice the company holds differs from the one the device
# wrote, and when the device still marks it for sending afterwards. Exit status 0 when every
# step succeeded, 130 when interrupted.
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
admin="$build/Admin/TovaloAdmin"
tovalo="$build/Pda/Tovalo"
device_db="$build/testing/sync/tovalo_device_db"
demo="$build/tools/demo/tovalo-demo"
print_sample="$build/tools/print_sample/tovalo-print-sample"
vendor_url="$build/Install/TovaloVendorUrl/TovaloVendorUrl"
# The sample printouts are kept beside the details file, for a person to open.
prints="${details%.txt}-prints"
company="$home/DemoCompany.qbsim"
timed_company="$home/DemoTimedCompany.qbsim"
device="$home/device"
user=Anna
palm_user="Ann Palm"
palm_app="$build/testing/palm/tovalo_palm_app"
hotsync_host="$build/tools/hotsync_host/tovalo_hotsync_host"
conduit="$build/Conduit/TovaloPalmConduit.so"
palmstore="$build/tools/palmstore/palmstore"
palm_store="$home/palm"
export TOVALO_HOME="$home"
# The handheld's device root: its registry names the handheld, and TovaloAdmin finds the user there.
export TOVALO_DEVICE_ROOT="$device"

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
# to servers that ask for any port, so that no other program takes it before TovaloAdmin binds it.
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

step "Company file from the OZ fixture (qbsim)"
run "$qbsim" create "$source/platform/qb/fixtures/company_oz.xml" "$timed_company" ||
  fail "qbsim create"
done_step "for the company of scheduled updates"

step "Device root, Palm store, server settings"
port="$(free_port)" || fail "no free port"
run env TOVALO_DEVICE_ROOT="$device" "$setup" install --port "$port" --user "$user" --timed-company "$timed_company" ||
  fail "set-up"
timed_line="$(printf '%s\n' "$out" |
  sed -n 's/^Company \(.*\) by the batch scheduler$/      second company \1/p')"
# The Palm of a HotSync user, made by the Palm application: TovaloAdmin finds the user there.
run "$palm_app" create "$palm_store" "$palm_user" || fail "tovalo_palm_app create"
done_step "handheld $user; Palm store of $palm_user; port $port"
printf '%s\n' "$timed_line"

# The text a dump shows for a control: the quoted text after "<class> <id> ".
shown() { sed -n "s/^ *[A-Za-z_0-9#]* $2 \"\([^\"]*\)\".*/\1/p;T;q" "$1"; }

step "TovaloAdmin started (headless)"
# A driver script plays the program's user: it writes the window tree; on the Company page it adds
# the company of the company file (Add, the file dialog answered with its path) and has its
# conflicts settled by hand (Sync Res: Manual, Apply); on the User page it chooses the handheld's
# user, which the program found in the device root at its start, assigns it to the company on the
# Settings tab, gives its new invoices the prefix W (the series W100; a new user creates
# customers and invoices) and has them signed (Require Signature) on the Invoices tab, sends it
# the whole history and every transaction (the four transaction tabs), and Apply creates the
# user's database; the same, without the prefix and the signature, for the Palm's HotSync
# user, which the
# program found in the Palm store. It
# writes the user's Settings and Invoices tabs, then pings the program's own
# server with the ping utility of the Help page (its tools enabled by a Ctrl click on the icon),
# shows the Status page and writes its window, then leaves the program serving until it is asked
# to end. The start may ask whether to take this computer's address for the server (the set-up
# wrote 127.0.0.1): the default answer, No, keeps it.
admin_scripts="$home/driver-scripts"
tree="$home/TovaloAdmin-window.txt"
status_page="$home/TovaloAdmin-status.txt"
host_log="$home/TovaloAdmin.log"
mkdir -p "$admin_scripts"
# Starts TovaloAdmin serving, played by its next driver script, and waits until this run has
# started its server and written the file (the script's last dump).
start_admin() {
  local written="$1" from=1
  if [ -f "$host_log" ]; then from=$(($(wc -l <"$host_log") + 1)); fi
  TOVALO_DRIVER_SCRIPTS="$admin_scripts" "$admin" >>"$details" 2>&1 &
  host_pid=$!
  admin_started() {
    grep -q "AutoStarted server on app startup." <(tail -n +"$from" "$host_log" 2>/dev/null)
  }
  for _ in $(seq 1200); do
    admin_started && [ -s "$written" ] && break
    kill -0 "$host_pid" 2>/dev/null || fail "TovaloAdmin ended at start"
    sleep 0.1
  done
  admin_started || fail "TovaloAdmin did not start its server"
  [ -s "$written" ] || fail "TovaloAdmin wrote no $(basename "$written")"
}
ping_dialog="$home/TovaloAdmin-ping.txt"
layout_editor="$home/TovaloAdmin-layout-editor.txt"
user_settings="$home/TovaloAdmin-user-settings.txt"
user_invoices="$home/TovaloAdmin-user-invoices.txt"
# The company's name, as the Company page reads it from the company file.
company_name="$(sed -n 's#.*<CompanyName>\(.*\)</CompanyName>.*#\1#p;T;q' \
  "$source/platform/qb/fixtures/company_ca.xml")"
# The history combo and the send-all radio of each transaction tab (tabs 4 to 7).
send_all() {
  printf 'tab 1057 %s\nchoose %s All\ntap %s\n' 4 1049 1078 5 1082 1084 6 1088 1090 7 1094 1096
}
cat >"$admin_scripts/TovaloAdmin.1.script" <<EOF
boxes default
dump $tree
tab 1058 0
tap 1007
open $company
tab 1057 3
tap 1124
tap 1
tab 1058 1
choose 1067 $user (CE)
tab 1057 0
choose 1076 $company_name
tab 1057 4
type 1052 W
check 1153
$(send_all)
tap 1
tab 1057 0
dump $user_settings
tab 1057 4
dump $user_invoices
choose 1067 $palm_user (Palm)
tab 1057 0
choose 1076 $company_name
$(send_all)
tap 1
tab 1058 5
ctrltap 1000
tap 1182
type 1183 127.0.0.1
type 1156 $port
tap 1182
wait 1185 20000 contains Ping returned... Success.
wait 1182 5000 equals Ping
dump $ping_dialog
tap 8
tab 1058 1
tab 1057 0
tap 1194
tap 1195
answer Tovalo Print Layout Msg|ok
dump $layout_editor
tap 2
tab 1058 3
dump $status_page
serve
EOF
start_admin "$status_page"
[ -s "$tree" ] || fail "TovaloAdmin wrote no window tree"
cat "$tree" "$ping_dialog" "$status_page" >>"$details"
ping_ack="$(grep -c "Ping received... sending ACK" "$host_log")" || true
[ "$ping_ack" = 1 ] || fail "the server logged $ping_ack pings"
done_step "pid $host_pid on 127.0.0.1:$port"
# The window's title and its tabs.
awk 'NR == 1 || /^ *tab [0-9]/ { print }' "$tree" | sed -e 's/ \(focus\|active\|@\).*//' -e 's/^ */      /'
# The Status page's list: each scheduled update with its due time.
scheduled="$(sed -n 's/^ *row [0-9]* "\([^"]*\)" | "\([^"]*\)".*/\2, due \1/p' "$status_page")"
[ -n "$scheduled" ] || fail "the Status page lists no scheduled update"
printf '%s\n' "$scheduled" | sed 's/^/      Status page: /'
printf '      Help page, Ping...: 127.0.0.1:%s "%s"; the server acknowledged it\n' "$port" \
  "$(shown "$ping_dialog" 1185)"
# The company the Company page added, and the handheld's user as the User page shows it once
# applied (the dumps are UTF-8). Her database is named by the company's server database.
cat "$user_settings" "$user_invoices" >>"$details"
grep -q "Company added '$company_name'" <(iconv -c -f CP1252 -t UTF-8 "$host_log") ||
  fail "the Company page did not add \"$company_name\""
user_db="$home/DemoCompany_${user}_CE.mrx"
[ -f "$user_db" ] || fail "Apply on the User page made no database $(basename "$user_db")"
user_company="$(shown "$user_settings" 1076)"
user_history="$(shown "$user_invoices" 1049)"
send_all_state="$(sed -n 's/^ *Button 1078 "\([^"]*\)".* \(checked\|unchecked\)$/"\1" \2/p' \
  "$user_invoices")"
[ "$user_company" = "$company_name" ] && [ "$user_history" = All ] &&
  [[ "$send_all_state" == *" checked" ]] ||
  fail "the User page shows company \"$user_company\", history \"$user_history\", $send_all_state"
printf '      Company page: "%s" added from %s, Sync Res: Manual\n' "$company_name" \
  "$(basename "$company")"
printf '      User page: "%s", company "%s", database %s\n' "$(shown "$user_settings" 1067)" \
  "$user_company" "$(basename "$user_db")"
printf '      Invoice tab: history "%s", %s; the same on the other transaction tabs\n' \
  "$user_history" "$send_all_state"
# The invoice rights the handheld's work needs: create, the series, the signature.
box_state() { sed -n "s/^ *Button $2 \"\([^\"]*\)\".* \(checked\|unchecked\)\$/\"\1\" \2/p" "$1"; }
invoice_rights="$(box_state "$user_invoices" 1051), prefix \"$(shown "$user_invoices" 1052)\", next \
no. $(shown "$user_invoices" 1053), $(box_state "$user_invoices" 1153)"
[[ "$invoice_rights" == *" checked, prefix \"W\", next no. 100, "*" checked" ]] ||
  fail "the Invoices tab shows $invoice_rights"
printf '      Invoice tab: %s\n' "$invoice_rights"
palm_db="$home/DemoCompany_${palm_user}_Palm.mrx"
[ -f "$palm_db" ] || fail "Apply on the User page made no database $(basename "$palm_db")"
printf '      User page: "%s (Palm)", found in the Palm store, the same; database %s\n' \
  "$palm_user" "$(basename "$palm_db")"
# The print layout editor the User page's Settings tab opened for invoices: its title, its
# layouts and the first lines of the layout shown, after Check Layout.
[ -s "$layout_editor" ] || fail "TovaloAdmin wrote no layout editor"
cat "$layout_editor" >>"$details"
grep -q "Print layout validated ok." "$host_log" || fail "the layout check did not pass"
printf '      User page, Settings, Edit... for invoices: "%s"\n' \
  "$(sed -n 's/^ *#32770 "\(Printer Layout Edit[^"]*\)".*/\1/p' "$layout_editor")"
printf '        layouts: %s; Check Layout: Print layout validated ok.\n' \
  "$(awk '/ComboBox 1193 /{on=1; next} on && /^ *item [0-9]/ {sub(/^ *item [0-9]+ "/, ""); sub(/".*/, ""); printf "%s%s", sep, $0; sep=", "; next} on {on=0}' "$layout_editor")"
# The layout's first lines: the edit's text with its escapes undone.
sed -n 's/^ *Edit 1183 "\(.*\)" @[0-9].*/\1/p' "$layout_editor" |
  sed -e 's/\\r\\n/\n/g' -e 's/\\"/"/g' | awk 'NR <= 3 { print "        | " $0 }'

# The handheld program, headless, played by driver scripts: each run takes the next script of
# the scripts folder. Its log is the device's "\Program Files\Tovalo\Tovalo.log".
scripts="$home/scripts"
mkdir -p "$scripts"
device_log="$device/Program Files/Tovalo/Tovalo.log"
runs=0
# Writes the next run's driver script from standard input.
next_script() {
  runs=$((runs + 1))
  cat >"$scripts/Tovalo.$runs.script"
}
# Runs the handheld program on the device, with the scanner's stand-in that scripts scan with;
# its log's last lines go to the details file.
handheld() {
  run env TOVALO_DEVICE_ROOT="$device" TOVALO_DRIVER_SCRIPTS="$scripts" TOVALO_SCANNER=1 "$tovalo"
  local status=$last_status
  if [ -f "$device_log" ]; then
    printf -- '--- the device log\n%s\n' "$(tail -n 40 "$device_log")" >>"$details"
  fi
  return "$status"
}
# What a sync screen's dump says: the status text and the progress bar.
sync_result() {
  printf '"%s", progress %s' "$(shown "$1" 1802)" \
    "$(sed -n 's/.*msctls_progress32 1000 .*pos=\([0-9]*\) range=0\.\.\([0-9]*\).*/\1 of \2/p' "$1")"
}
# The device database as tovalo_device_db prints it, kept in $out.
device_db() { run env TOVALO_DEVICE_ROOT="$device" "$device_db" "$@"; }
# The record counts of the last print: "Table n" for each table that holds records.
device_tables() {
  printf '%s\n' "$out" | awk '$1 == "table" && $3 > 0 { printf "%s%s %s", sep, $2, $3; sep = ", " }'
}
device_total() {
  printf '%s\n' "$out" | awk '$1 == "table" && $3 > 0 { n += $3 } END { print n + 0 }'
}
# A field of the records of one table in the last print: "RecId<TAB>value", a line a record.
device_field() {
  printf '%s\n' "$out" | awk -v table="$1" -v field="$2" '
    $1 == "record" { current = ($2 == table) ? $3 : ""; next }
    current != "" && index($0, "  " field ": ") == 1 {
      print current "\t" substr($0, length(field) + 5)
    }'
}
# The value of a field of one record in the last print.
field_of() { device_field "$1" "$2" | awk -F'\t' -v id="$3" '$1 == id { print $2 }'; }
# The record id of the first record of a table whose field holds the value.
record_with() {
  device_field "$1" "$2" | awk -F'\t' -v value="$3" '$2 == value && !found { print $1; found = 1 }'
}

step "First sync of a new handheld (Tovalo)"
next_script <<EOF
# The first start asks for a first sync: Yes opens the sync screen.
answer No User Settings|yes
type 1028 127.0.0.1
type 1003 $port
type 1005 $user
tap 40098
answer Tovalo Sync Check|yes
wait 1802 120000 equals Sync completed successfully.
dump $home/first-sync.txt
tap 1001
tap 40003
wait 1080 5000 contains - Canadian
dump $home/about.txt
tap 1768
answer Database Check|yes
answer Database Checks Ok|ok
tap 40095
menu 1
EOF
handheld || fail "the handheld program"
done_step "$(sync_result "$home/first-sync.txt")"
about_company="$(shown "$home/about.txt" 1098)"
printf '      About: version %s, company "%s", last sync %s\n' "$(shown "$home/about.txt" 1080)" \
  "$about_company" "$(shown "$home/about.txt" 1099)"
[ -n "$about_company" ] || fail "About shows no company"
device_db print Customer Item ItemService || fail "tovalo_device_db print"
first_total="$(device_total)"
# The device's own records: its Control record and its transfer state (TfrState); the rest came
# with the first sync.
first_own="$(printf '%s\n' "$out" |
  awk '$1 == "table" && ($2 == "Control" || $2 == "TfrState") && $3 > 0 { n += $3 } END { print n + 0 }')"
printf '%s\n' "$(device_tables)" | tr -s ',' '\n' | sed 's/^ //' | awk -v total="$first_total" '
  BEGIN { line = "      device database, " total " records:" }
  {
    if (length(line) + length($0) > 92) { print line ","; line = "       " }
    line = line (line ~ /:$/ || line == "       " ? " " : ", ") $0
  }
  END { print line }'
device_field Customer Name | cut -f2 | sed 's/^/      customer: /'
{ device_field Item Name; device_field ItemService Name; } | cut -f2 | sed 's/^/      item: /'

step "A change from the company (qbsim edit, sync)"
changed_customer="Euro Shop €"
changed_phone="555-0199"
run "$qbsim" edit "$company" "Customer=$changed_customer" Phone "$changed_phone" ||
  fail "qbsim edit"
next_script <<EOF
# The main window's sync tile; the device's log goes to the server with this sync.
tap 40098
check 1016
tap 40098
wait 1802 120000 equals Sync completed successfully.
dump $home/second-sync.txt
tap 1001
menu 1
EOF
handheld || fail "the handheld program"
device_db print Customer || fail "tovalo_device_db print"
device_phone="$(field_of Customer Phone "$(record_with Customer Name "$changed_customer")")"
[ "$device_phone" = "$changed_phone" ] ||
  fail "the device holds $changed_customer with phone \"$device_phone\", not $changed_phone"
stored_log="${user_db%.mrx}_Tovalo.log"
[ -s "$stored_log" ] || fail "TovaloAdmin did not store the device's log"
done_step "$(sync_result "$home/second-sync.txt")"
printf '      on the device: %s, phone %s\n' "$changed_customer" "$device_phone"
printf '      the device log TovaloAdmin stored: %s, %s lines\n' "$(basename "$stored_log")" \
  "$(grep -c . "$stored_log")"

# The company and the device change the same customer's phone before the device syncs again:
# the company settles such conflicts by hand (SyncResolution 4).
step "Meanwhile a phone changed in the company (qbsim)"
company_phone="555-0142"
run "$qbsim" edit "$company" "Customer=$changed_customer" Phone "$company_phone" ||
  fail "qbsim edit"
done_step "$changed_customer, phone $company_phone"

# The salesperson's own work on the handheld, played by a driver script with the scanner's
# stand-in: a new customer; the phone of the customer the company changed meanwhile; a new
# invoice of the user's series for the new customer, picked from the Customers list, with an
# item picked from the Items list (quantity 2 in the line editor) and one scanned by its bar
# code (the item's name, as the company's bar-code setting leaves it); Save asks for the
# customer's signature, drawn in two strokes on the capture screen, and Save/Exit saves it; then
# Print, on the Print Configuration screen with the layout Signed_Invoice the set-up stored (the
# print kit writes HTML into the device root's Printed folder).
step "The handheld's work: a customer, a signed invoice (Tovalo)"
new_customer="Pâtisserie Noël"
offline_phone="555-0177"
invoice_ref="W100"
lines_dump="$home/invoice-lines.txt"
signature_dump="$home/invoice-signature.txt"
next_script <<EOF
tap 1027
tap 1027
type 1114 $new_customer
tap 1122
tap 1027
type 1002 ${changed_customer%% *}
tapitem 1025 0
type 1118 $offline_phone
tap 1122
tap 1027
tap 1103
tap 1427
tap 1424
wait 1429 5000 equals $invoice_ref
tap 1428
type 1002 ${new_customer:0:3}
tapitem 1025 0
tap 1438
tap 1453
choose 1216 Inventory Item
type 1214 Esp
tapitem 1211 0
type 1003 2
tap 1027
scan Grinder
tap 1027
dump $lines_dump
tap 1450
answer Tovalo Msg|ok
stroke 1894 20,30 40,45 60,50 100,30
stroke 1894 120,70 140,50 160,40 180,80
dump $signature_dump
tap 1893
menu 1457
choose 1936 Signed_Invoice
tap 1940
tap 1452
tap 1423
menu 1
EOF
handheld || fail "the handheld program"
cat "$lines_dump" "$signature_dump" >>"$details"
# The lines page's rows with an item (item, description, quantity, rate, %, amount, tax), and
# its totals.
page_lines="$(awk -F'"' '/^ *row [0-9]/ && $2 != "" {
  printf "%s, quantity %s, rate %s, amount %s\n", $2, $6, $8, $12 }' "$lines_dump")"
page_total="$(shown "$lines_dump" 1464)"
page_tax="$(shown "$lines_dump" 1463)"
grep -q "Static 1894 .* painted=" "$signature_dump" || fail "the capture screen shows no ink"
written_value() { printf '%s\n' "$out" | sed -n "s/^$1: //p"; }
# The device's invoices with their lines and the items they name.
print_invoices() { device_db print Invoice InvoiceLineItem Item ItemService ItemNonInventory; }
# The FullName of the item with that record id.
device_item() {
  local table name
  for table in Item ItemService ItemNonInventory; do
    name="$(field_of "$table" FullName "$1")"
    if [ -n "$name" ]; then
      printf '%s' "$name"
      return
    fi
  done
}
device_invoice() {
  invoice_id="$(record_with Invoice RefNumber "$invoice_ref")"
  device_customer="$(field_of Invoice CustomerName "$invoice_id")"
  device_signature="$(field_of Invoice Signature "$invoice_id")"
  device_flags="$(field_of Invoice SyncFlags "$invoice_id")"
  device_lines="$(device_field InvoiceLineItem HeaderRef_RecId |
    awk -F'\t' -v id="$invoice_id" '$2 == id { print $1 }' | while read -r line; do
      printf '%s, quantity %s, rate %s, amount %s\n' \
        "$(device_item "$(field_of InvoiceLineItem ItemRef_RecId "$line")")" \
        "$(field_of InvoiceLineItem Quantity "$line")" "$(field_of InvoiceLineItem Rate "$line")" \
        "$(field_of InvoiceLineItem Amount "$line")"
    done)"
  line_count="$(printf '%s\n' "$device_lines" | grep -c .)" || true
}
# What the device holds, from its database: the invoice in the company must match it.
print_invoices || fail "tovalo_device_db print"
device_invoice
[ -n "$invoice_id" ] && [ "$line_count" = 2 ] && [ -n "$device_signature" ] ||
  fail "the device database does not hold the signed invoice $invoice_ref with its two lines"
[ "$device_lines" = "$page_lines" ] ||
  fail "the device holds other lines than its lines page showed: $device_lines"
device_db print Customer || fail "tovalo_device_db print"
[ "$(field_of Customer Phone "$(record_with Customer Name "$changed_customer")")" = \
  "$offline_phone" ] || fail "the handheld did not change the phone of $changed_customer"
[ -n "$(record_with Customer Name "$new_customer")" ] || fail "the handheld holds no $new_customer"
# The invoice as the handheld printed it, kept beside the signature's image for a browser.
mkdir -p "$prints"
printed_invoice="$prints/invoice-$invoice_ref.html"
cp "$device/Printed/report-0001.html" "$printed_invoice" 2>/dev/null ||
  fail "the handheld printed no invoice"
printed_total="${page_total#\$ }"
for shown_text in "$company_name" "INVOICE: $invoice_ref" "$new_customer" ">$printed_total<" \
  '<img alt="" width="200" height="100" src="data:image/bmp;base64,'; do
  grep -qF "$shown_text" "$printed_invoice" ||
    fail "the printed invoice does not show $shown_text"
done
printed_lines=0
while read -r page_line; do
  amount="${page_line##*, amount }"
  grep -qF ">$amount<" "$printed_invoice" || fail "the printed invoice lacks the line $page_line"
  printed_lines=$((printed_lines + 1))
done <<<"$page_lines"
done_step "$device_customer, invoice $invoice_ref of $line_count lines, signed, printed"
printf '%s\n' "$page_lines" | sed 's/^/      lines page: /'
printf '      lines page: tax %s, total %s\n' "$page_tax" "$page_total"
printf '      printed: %s, "INVOICE: %s", %s, %s lines, total %s, the signature as a picture\n' \
  "$company_name" "$invoice_ref" "$new_customer" "$printed_lines" "$printed_total"
printf '        %s (open it in a browser)\n' "$printed_invoice"
printf '      invoice %s on the device: record %s, SyncFlags %s\n' "$invoice_ref" "$invoice_id" \
  "$device_flags"
printf '      %s on the device: phone %s\n' "$changed_customer" "$offline_phone"

# A sync started from the main window's sync tile, the sync screen's end dumped into the file.
tile_sync() {
  next_script <<EOF
tap 40098
tap 40098
wait 1802 120000 equals Sync completed successfully.
dump $1
tap 1001
menu 1
EOF
  handheld
}

step "Sync with the handheld's work (Tovalo)"
tile_sync "$home/third-sync.txt" || fail "the handheld program"
done_step "$(sync_result "$home/third-sync.txt")"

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
printf '      RefNumber %s, customer: %s\n' "$(text_of RefNumber "$flat")" "$company_customer"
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

# The signature the company stored, decoded and drawn into the bitmap the printing uses; the
# image is kept beside the printouts.
step "The company's signature as an image (tovalo-demo)"
mkdir -p "$prints"
signature_image="$prints/signature.bmp"
signature_text="$prints/signature.txt"
"$qbsim" dataext "$company" "$txn_id" TovaloSignature >"$signature_text" ||
  fail "qbsim dataext"
[ "$(cat "$signature_text")" = "$device_signature" ] ||
  fail "the company stored the signature \"$(cat "$signature_text")\", not the device's"
run "$demo" signature "$signature_text" "$signature_image" ||
  fail "the company's signature does not decode into a bitmap"
[ "$(head -c 2 "$signature_image")" = "BM" ] || fail "$signature_image is not a bitmap file"
done_step "$(written_value signature | sed 's/, captured.*//')"
printf '      %s\n' "$(written_value bitmap)"
printf '%s\n' "$out" | grep '^|' | sed 's/^/      /'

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

# The phone both sides changed: step 6 found QuickBooks' version newer than the one the device
# changed and, as the company settles conflicts by hand, kept both in the Conflicts table.
# TovaloAdmin runs again, played by a driver script: the Conflicts page's Summary, its Detail
# with the row Phone in view, PDA Wins, and the Summary once more; then it serves on. The
# device's next sync carries its phone into the company. Once the Palm's logon through the
# server has ended (below), the script writes the Server page with its event history; then,
# from the Help page (a Ctrl click on the icon enables "DbViewer..."), it opens the database
# viewer on the Invoice table of the company's server database, clicks the last invoice (the
# Palm's, synced last), writes the viewer, presses Print... with "PDF Letter" (into Printed in the
# work folder) and closes the viewer.
step "The phone conflict settled (TovaloAdmin)"
stop_host
conflict_list="$home/TovaloAdmin-conflicts.txt"
conflict_detail="$home/TovaloAdmin-conflict-detail.txt"
conflict_settled="$home/TovaloAdmin-conflicts-settled.txt"
server_page="$home/TovaloAdmin-server.txt"
viewer_page="$home/TovaloAdmin-viewer.txt"
cat >"$admin_scripts/TovaloAdmin.2.script" <<EOF
boxes default
tab 1058 2
dump $conflict_list
tab 1109 1
row 1003 Phone
dump $conflict_detail
tap 1129
tab 1109 0
dump $conflict_settled
tab 1058 4
wait 1158 1800000 contains '$palm_user' - sync end
dump $server_page
tab 1058 5
ctrltap 1000
tap 1075
choose 1120 Server
choose 1121 $home/DemoCompany.mrx
choose 1127 Invoice
row 1055 last
dump $viewer_page
tap 1166
print PDF Letter
tap 1
serve
EOF
start_admin "$conflict_settled"
# A dump is UTF-8, whatever code page the windows hold.
cat "$conflict_list" "$conflict_detail" "$conflict_settled" >>"$details"
# A list view's column titles and rows as a dump shows them, a line each with the texts after
# a tab each: "columns<TAB>title...", "row<TAB>cell...".
list_lines() {
  awk -v id="$2" -F'"' '
    $0 ~ "^ *SysListView32 " id " " { on = 1; next }
    on && /^ *(columns|row [0-9])/ {
      line = ($0 ~ /^ *columns/) ? "columns" : "row"
      for (i = 2; i <= NF; i += 2) line = line "\t" $i
      print line
      next
    }
    on { on = 0 }' "$1"
}
conflict="$(list_lines "$conflict_list" 1038 | awk -F'\t' '$1 == "row"')"
[ "$(printf '%s\n' "$conflict" | grep -c .)" = 1 ] ||
  fail "the Conflicts page lists $(printf '%s\n' "$conflict" | grep -c .) conflicts, not one"
titles="$(list_lines "$conflict_detail" 1003 | awk -F'\t' '$1 == "columns"')"
phones="$(list_lines "$conflict_detail" 1003 | awk -F'\t' '$1 == "row" && $2 == "Phone"')"
shown_phone() { printf '%s\n' "$phones" | cut -f"$1"; }
[ "$(shown_phone 3)" = "$company_phone" ] && [ "$(shown_phone 4)" = "$offline_phone" ] ||
  fail "the Detail grid's row Phone reads \"$(shown_phone 3)\" and \"$(shown_phone 4)\""
left="$(list_lines "$conflict_settled" 1038 | awk -F'\t' '$1 == "row"' | grep -c .)" || true
[ "$left" = 0 ] || fail "PDA Wins left $left conflicts"
done_step "PDA Wins, no conflict left"
printf '%s\n' "$conflict" | awk -F'\t' '{
  desc = $3; sub(/  .*/, "", desc)
  printf "      Summary: %s, company %s: %s\n", $6, $5, desc }'
printf '      Detail, row Phone: %s %s, %s %s\n' "$(printf '%s\n' "$titles" | cut -f3)" \
  "$(shown_phone 3)" "$(printf '%s\n' "$titles" | cut -f4)" "$(shown_phone 4)"

step "The device's phone in the company (Tovalo, qbsim)"
tile_sync "$home/fourth-sync.txt" || fail "the handheld program"
run "$qbsim" show "$company" "Customer=$changed_customer" || fail "qbsim show"
now_phone="$(printf '%s' "$out" | tr -d '\n' | sed -n 's#.*<Phone>\([^<]*\)</Phone>.*#\1#p')"
[ "$now_phone" = "$offline_phone" ] ||
  fail "the company holds $changed_customer with phone \"$now_phone\", not $offline_phone"
done_step "$(sync_result "$home/fourth-sync.txt")"
printf '      in the company: %s, phone %s\n' "$changed_customer" "$now_phone"

# The Palm part: a Palm user of the same company, whose HotSyncs run through the HotSync host and
# the conduit library while TovaloAdmin serves. The Palm device, the HotSync Manager and the Palm
# application are simulated (platform/palm, tovalo_hotsync_host, tovalo_palm_app).
conduit_scripts="$home/conduit-scripts"
mkdir -p "$conduit_scripts"
conduit_log="$home/TovaloPalmConduit.log"
conduit_runs=0
# A HotSync of the Palm user.
hotsync() {
  run env TOVALO_DRIVER_SCRIPTS="$conduit_scripts" "$hotsync_host" --user "$palm_user" \
    --conduit "$conduit" --store "$palm_store"
}
# The conduit's next driver script from standard input.
conduit_script() {
  conduit_runs=$((conduit_runs + 1))
  cat >"$conduit_scripts/TovaloPalmConduit.$conduit_runs.script"
}
# The road the conduit's last run logged.
conduit_road() {
  awk '/Application startup/ { road = "" } /HotSync takes the/ { road = $0 } END { print road }' \
    "$conduit_log" | sed 's/.*HotSync takes the \([a-z]*\) road.*/\1/'
}
# The Palm keeps 8-bit text in the desktop's code page (CP1252), as the handheld's data are: the
# work script is written in it and what the application shows is read back from it.
palm_app() {
  run "$palm_app" "$1" "$palm_store" "$palm_user" "${@:2}"
  local status=$last_status
  out="$(printf '%s\n' "$out" | iconv -c -f CP1252 -t UTF-8)"
  return "$status"
}
# The entries of the HotSync log in the host's last output.
hotsync_log() { printf '%s\n' "$out" | sed -n '/^HotSync log:/,$p' | sed 1d; }
hotsync_ok() {
  grep -q "OpenConduit answered 0" <<<"$out" || fail "OpenConduit failed"
  [ -z "$(hotsync_log)" ] || fail "the HotSync log reports: $(hotsync_log | head -n 1)"
}

step "First HotSync of $palm_user"
# A new Palm user: the conduit asks before it replaces what the Palm holds; Yes.
printf 'answer Marlix Tovalo|yes\n' | conduit_script
hotsync || fail "the HotSync host"
hotsync_ok
[ "$(conduit_road)" = "direct" ] || fail "the first HotSync took the $(conduit_road) road"
done_step "direct road, HotSync log empty"
printf '%s\n' "$out" | grep -E '^(Conduit|Version|Default action): ' | sed 's/^/      /'
run "$palmstore" check "$palm_store/$palm_user" || fail "palmstore check"
printf '      %s\n' "$out"
run "$palmstore" list "$palm_store/$palm_user" || fail "palmstore list"
printf '%s\n' "$out" | awk '/^MRX_(Customer|Item|ItemService|UserConfig|TfrState) / {
  printf "      %s: %s\n", $1, substr($0, index($0, "records")) }'

step "Work on the Palm (tovalo_palm_app)"
palm_app run || fail "the Palm application's merge"
palm_app show || fail "tovalo_palm_app show"
palm_item="$(printf '%s\n' "$out" | awk '/^MRX_Item: / { f = 1; next } /^MRX_/ { f = 0 }
  f && !found && / IsActive=1/ && / SalesPrice=/ {
    sub(/.* FullName=/, ""); sub(/ [A-Za-z_]+=.*/, ""); print; found = 1 }')"
[ -n "$palm_item" ] || fail "the Palm holds no item to sell"
palm_customer="Café Zoë"
palm_ref="PALM-1"
printf 'customer %s\ninvoice %s / %s\nline 2 350 %s / %s\nline 1 80 Delivery / %s\n' \
  "$palm_customer" "$palm_ref" "$palm_customer" "$palm_item" "$palm_item" "$palm_item" |
  iconv -f UTF-8 -t CP1252 >"$home/palm-work.txt"
palm_app work "$home/palm-work.txt" || fail "the Palm device work"
done_step "customer $palm_customer, invoice $palm_ref of 2 lines for $palm_item"

step "Second HotSync of $palm_user"
hotsync || fail "the HotSync host"
hotsync_ok
[ "$(conduit_road)" = "client" ] || fail "the second HotSync took the $(conduit_road) road"
done_step "client road through TovaloAdmin's server, HotSync log empty"
# The server's event lines of the Palm logon.
sed -e 's/^[A-Za-z]*, [A-Za-z]* [0-9]*, [0-9]*, //' "$host_log" |
  awk -v who="'$palm_user' - " 'index($0, who) { print }' | tail -n 6 | sed 's/^/      /'
for _ in $(seq 50); do
  grep -q "Screen Update request from Palm Conduit" "$host_log" && break
  sleep 0.1
done
grep "Screen Update request from Palm Conduit" "$host_log" | tail -n 1 |
  sed 's/^[A-Za-z]*, [A-Za-z]* [0-9]*, [0-9]*, [0-9:]*  /      TovaloAdmin: /'

step "The Palm application merges the answer"
palm_app run || fail "the Palm application's merge"
palm_app show || fail "tovalo_palm_app show"
palm_shown="$out"
grep -q "RefNumber=$palm_ref" <<<"$palm_shown" || fail "the Palm lost the invoice"
grep -q ",UsrToPdaDeserialized," <<<"$palm_shown" || fail "the answer is not merged"
done_step "state $(printf '%s\n' "$palm_shown" | sed -n 's/.*State=[^,]*,HotSync,[0-9]*,[0-9]*,//p' |
  cut -d, -f3,4)"
printf '%s\n' "$palm_shown" | grep -E "Name=$palm_customer |RefNumber=$palm_ref " |
  sed 's/^ */      /' | cut -c1-110

step "The Palm's invoice in the company (qbsim)"
run "$qbsim" list "$company" Invoice || fail "qbsim list"
palm_txn="$(awk -F'\t' -v ref="$palm_ref" '$4 == ref { print $2; exit }' <<<"$out")"
[ -n "$palm_txn" ] || fail "the company holds no invoice $palm_ref"
run "$qbsim" show "$company" "$palm_txn" || fail "qbsim show"
palm_flat="$(printf '%s' "$out" | tr -d '\n' | sed 's/>[[:space:]]*</></g')"
done_step "TxnID $palm_txn, customer $(text_of FullName "${palm_flat%%</CustomerRef>*}" | unescape)"
printf '%s' "$palm_flat" | sed 's#</InvoiceLineRet>#&\n#g' | sed -n 's#.*<InvoiceLineRet>##p' |
  while read -r line; do
    printf '      line: %s, quantity %s, amount %s\n' "$(text_of FullName "$line" | unescape)" \
      "$(text_of Quantity "$line")" "$(text_of Amount "$line")"
  done

step "Event history (TovaloAdmin log)"
# The log's lines (written in the desktop's code page, CP1252) with their time of day only; the
# console shows the logon with the device's work without the per-table lines, the parameter
# lists and the qbXML of the refused request.
events="$(iconv -c -f CP1252 -t UTF-8 "$host_log" |
  sed -e 's/^[A-Za-z]*, [A-Za-z]* [0-9]*, [0-9]*, //' -e '/^[0-9:]*  -*$/d')"
printf '%s\n' "$events" >>"$details"
done_step "$(printf '%s\n' "$events" | grep -c .) lines, the third logon's:"
printf '%s\n' "$events" |
  awk '/Connection Requested/ { logon++ } logon == 3 { print } logon == 3 && /sync end/ { logon++ }' |
  grep -v -e '^ ' -e 'into Tovalo' -e 'Sending Xml' -e 'Loading Xml' -e '  <?xml' |
  sed 's/^/      /'

# What the second run's driver script showed once the Palm's logon had ended (see its start).
step "Server page and database viewer (TovaloAdmin)"
for _ in $(seq 300); do
  [ -s "$viewer_page" ] && ls "$home/Printed/"*.pdf >/dev/null 2>&1 && break
  kill -0 "$host_pid" 2>/dev/null || fail "TovaloAdmin ended"
  sleep 0.1
done
[ -s "$server_page" ] || fail "TovaloAdmin wrote no Server page"
[ -s "$viewer_page" ] || fail "TovaloAdmin wrote no database viewer"
cat "$server_page" "$viewer_page" >>"$details"
history="$(shown "$server_page" 1158 | sed 's/\\r\\n/\n/g')"
[ -n "$history" ] || fail "the Server page shows no event history"
# The viewer's record list: the selected row's cells by their columns' titles.
viewer_row="$(awk '
  / SysListView32 1055 / { on = 1; next }
  on && /^ *columns / {
    line = $0
    while (match(line, /"[^"]*":[0-9]+/)) {
      name = substr(line, RSTART + 1, RLENGTH - 1); sub(/":[0-9]+$/, "", name); names[++n] = name
      line = substr(line, RSTART + RLENGTH)
    }
    next
  }
  on && /^ *row [0-9]+ selected/ {
    sub(/^ *row [0-9]+ selected( focused)? "/, ""); sub(/"$/, "")
    count = split($0, cells, /" \| "/)
    for (i = 1; i <= count; i++) value[names[i]] = cells[i]
    printf "RecId %s, RefNumber %s, CustomerName %s, TxnID %s, SyncFlags %s\n", value["RecId"],
      value["RefNumber"], value["CustomerName"], value["TxnID"], value["SyncFlags"]
    exit
  }' "$viewer_page")"
viewer_ref="$(printf '%s\n' "$viewer_row" | sed -n 's/.*RefNumber \([^,]*\),.*/\1/p')"
[ -n "$viewer_ref" ] || fail "the viewer shows no invoice selected"
[ -n "$(printf '%s\n' "$viewer_row" | sed -n 's/.*TxnID \([^,][^,]*\),.*/\1/p')" ] ||
  fail "the invoice the viewer shows was not synced"
done_step "$(printf '%s\n' "$history" | grep -c 'Connection Requested') connections in the history"
printf '%s\n' "$history" | grep -e 'Connection Requested' -e 'sync end' | sed 's/^/      Server page: /'
grep -m 1 -o '"Tovalo Database Viewer[^"]*"' "$viewer_page" |
  sed 's/^"\(.*\)"$/      \1/'
printf '      Invoice row: %s\n' "$viewer_row"

step "TovaloAdmin ended (SIGTERM)"
stop_host
grep -q "Application end" "$host_log" || fail "TovaloAdmin did not end cleanly"
done_step "server stopped, \"Application end\" logged"

step "Database check"
run "$demo" check || fail "the check failed"
done_step "$(printf '%s\n' "$out" | grep -o 'Report completed.*' | tail -n 1)"

step "The device's invoice after the sync"
sent_lines="$device_lines"
print_invoices || fail "tovalo_device_db print"
device_invoice
[ -n "$invoice_id" ] || fail "the device no longer holds the invoice $invoice_ref"
[ "$device_flags" = "0" ] || fail "the invoice $invoice_ref is still marked for sending"
[ "$device_lines" = "$sent_lines" ] || fail "the invoice's lines on the device changed"
done_step "record $invoice_id, SyncFlags $device_flags: sent, $line_count lines"
printf '%s\n' "$device_lines" | sed 's/^/      line: /'

# The first lines a PDF shows, and its pages and their size (in $info).
pdf_summary() {
  run pdfinfo "$1" || fail "pdfinfo cannot read $1"
  info="$(printf '%s\n' "$out" | sed -n 's/^Pages: *//p') pages of $(printf '%s\n' "$out" |
    sed -n 's/^Page size: *//p')"
  run pdftotext -enc UTF-8 -layout -l 1 "$1" - || fail "pdftotext cannot read $1"
  shown_text="$out"
}
printed_files=()
mkdir -p "$prints"

# The synced invoice the database viewer printed with Print... (on its desktop layout file).
step "Invoice $viewer_ref printed by the database viewer"
pdf="$(ls -1t "$home/Printed/"*.pdf 2>/dev/null | head -n 1)"
[ -f "$pdf" ] || fail "the viewer printed no file"
cp "$pdf" "$prints/" || fail "the printout could not be kept"
pdf="$prints/$(basename "$pdf")"
pdf_summary "$pdf"
grep -q "$viewer_ref" <<<"$shown_text" || fail "the printout does not show $viewer_ref"
done_step "$info"
printf '%s\n' "$shown_text" | awk 'NF && ++n <= 8 { print "      | " $0 }'
printed_files+=("$pdf")

# A sample table through the desktop printer on two PDF printers, read back with poppler.
print_on() {
  step "Sample printed on \"$1\""
  run "$print_sample" "$1" "$prints" || fail "the sample did not print"
  local pdf
  pdf="$(printf '%s\n' "$out" | sed -n 's/^[^/]*\(\/.*\.pdf\)$/\1/p' | tail -n 1)"
  [ -f "$pdf" ] || fail "no file was named"
  pdf_summary "$pdf"
  done_step "$info"
  printf '%s\n' "$shown_text" | awk 'NF && ++n <= 4 { print "      | " $0 }'
  printed_files+=("$pdf")
}
print_on "PDF Letter"
print_on "PDF Receipt 58mm"

# TovaloAdmin a second time, played by a driver script: Add on the Company page takes a company
# file of the UK fixture (the file dialog answered with its path), then "Commit Changes!" on the
# Sync Method page of the demo company runs its batch update, followed on the Status page until
# it is complete; the script used up, the program ends itself.
# Runs TovaloAdmin, played by its next driver script, until the script is used up and the
# program ends itself; the lines it added to its log go to $admin_lines and the details file.
admin_run() {
  local from
  from=$(($(grep -c '' "$host_log") + 1))
  if ! run env TOVALO_DEVICE_ROOT="$device" TOVALO_DRIVER_SCRIPTS="$admin_scripts" "$admin"; then
    # What the driver reported (a script that failed names its line) is in the program's log.
    out="$(tail -n +"$from" "$host_log" | grep 'Driver script' || true)"
    fail "TovaloAdmin ended with status $last_status"
  fi
  # The program writes its log in the desktop's code page (CP1252); its dumps are UTF-8.
  admin_lines="$(tail -n +"$from" "$host_log" | iconv -c -f CP1252 -t UTF-8 |
    sed -e 's/^[A-Za-z]*, [A-Za-z]* [0-9]*, [0-9]*, //' -e '/^[0-9:]*  -*$/d')"
  printf '%s\n' "$admin_lines" >>"$details"
}
step "A company added, a batch update (TovaloAdmin)"
added_company="$home/Thames.qbw"
run "$qbsim" create "$source/platform/qb/fixtures/company_uk.xml" "$added_company" ||
  fail "qbsim create"
company_tree="$home/TovaloAdmin-company.txt"
batch_page="$home/TovaloAdmin-batch.txt"
cat >"$admin_scripts/TovaloAdmin.3.script" <<EOF
boxes default
tab 1058 0
tap 1007
open $added_company
dump $company_tree
choose 1048 $company_name
tab 1057 4
tap 1016
wait 1098 300000 equals Batch Update Complete
dump $batch_page
tab 1058 1
choose 1067 $user (CE)
tap 1154
tap 1182
answer Cradle Pocket PC device.|ok
answer Tovalo Admin Msg|ok
tap 8
tab 1058 0
tap 1027
answer Database Validation Routine|ok
answer Databases Ok|ok
EOF
admin_run
second_run="$admin_lines"
added="$(printf '%s\n' "$second_run" | sed -n "s/^[0-9:]*  Company added '\(.*\)' QuickBooks file .*/\1/p")"
[ -n "$added" ] || fail "TovaloAdmin added no company"
[ -s "$company_tree" ] && [ -s "$batch_page" ] || fail "TovaloAdmin wrote no window"
cat "$company_tree" "$batch_page" >>"$details"
complete="$(shown "$batch_page" 1098)"
[ "$complete" = "Batch Update Complete" ] || fail "the Status page shows \"$complete\""
[[ "$second_run" == *"Application end"* ]] || fail "TovaloAdmin did not end cleanly"
done_step "added '$added', Status page: \"$complete\""
# The company combo's entry of the added company, and the batch's step lines.
sed -n \
  's/^ *ComboBox 1048 "\([^"]*\)".* items=\([0-9]*\).*/      Company page: "\1" selected, \2 companies/p' \
  "$company_tree"
printf '%s\n' "$second_run" | sed -n "s/^[0-9:]*  \(Company added .*\)/      \1/p"
# The User page's install utility sent the server settings to the device ("Send IpConfig to
# Pda..."), and "Db Check..." on the Company page checked every database.
[[ "$second_run" == *"Host settings sent to device '$user'."* ]] && [ -s "$device/TovaloIni.ini" ] ||
  fail "the install utility sent no settings to the device"
printf '      device \\TovaloIni.ini: %s\n' "$(tr -d '\r' <"$device/TovaloIni.ini" | paste -sd' ')"
[[ "$second_run" == *"DbCheck run completed - no errors detected."* ]] ||
  fail "Db Check... did not report the databases ok"
printf '      Db Check...: "Databases Ok"\n'
printf '%s\n' "$second_run" |
  awk '/CommitChanges! pressed/ { on = 1 } on { print } /BatchComplete\(\)/ { on = 0 }' |
  grep -E 'CommitChanges!|(started|finished) *for|BatchComplete' | sed 's/^/      /'

# A reseller's address put into a sample setup program by TovaloVendorUrl, its dialog played by a
# driver script, and read back from the file.
step "Vendor address of a setup program"
setup_program="$home/Setup.exe"
old_url="http://www.vendor.example/"
new_url="https://reseller.example/tovalo"
run "$setup" setup-sample --out "$setup_program" --url "$old_url" ||
  fail "the sample setup program could not be made"
vendor_scripts="$home/vendor-url-scripts"
mkdir -p "$vendor_scripts"
printf '%s\n' "type 1000 $new_url" "tap 1" "answer Tovalo SetupVendorUrl Message|ok" \
  >"$vendor_scripts/TovaloVendorUrl.1.script"
run env TOVALO_DRIVER_SCRIPTS="$vendor_scripts" "$vendor_url" "$setup_program" ||
  fail "TovaloVendorUrl ended with status $last_status"
run "$setup" vendor-url "$setup_program" || fail "the address cannot be read back"
[ "$out" = "$new_url" ] || fail "the setup program holds \"$out\""
done_step "$old_url -> $out"

printf '\nSynced: %s records to the new handheld (its database held %s after the first sync,\n' \
  "$((first_total - first_own))" "$first_total"
printf 'with its own Control and TfrState records), a changed customer back to it, and the\n'
printf "handheld's own work (the customer %s, invoice %s of %s lines signed by the\n" \
  "$new_customer" "$invoice_ref" "$line_count"
printf 'customer and printed on the handheld, a changed phone) through the simulated company and\n'
printf 'back.\n'
printf 'Signature: %s\n' "$signature_image"
printf 'Invoice printed on the handheld: %s\n' "$printed_invoice"
printf 'Printed: %s\n' "${printed_files[@]}"

# The inventory count: the handheld counts an item found with the count page's Lookup in the
# Items list (a count sheet of one line), and syncs it to TovaloAdmin, started serving again.
# Then TovaloAdmin, played by a driver script: on the Company page's Barcodes sub-page it imports
# the bar codes of the demo company's items from a small item export (tools/demo/demo-items.iif,
# CUSTFLD1 as "Field 1"), on its Items sub-page chooses the three default items and opens the
# inventory adjustment review, which sends the review to a file; the script used up, the
# program ends itself.
step "Inventory count on the handheld (Tovalo)"
counted_item="Grinder"
count_list="$home/count-list.txt"
next_script <<EOF2
# The Inventory Count tile; New, Lookup, the item chosen in the Items list, 1 and 4, Close.
tap 1415
menu 1408
tap 1027
row 1211 $counted_item
tap 1100
tap 1030
dump $count_list
menu 1409
menu 1
EOF2
handheld || fail "the handheld program"
[ -s "$count_list" ] || fail "the handheld wrote no count list"
cat "$count_list" >>"$details"
device_db print InvAdjustment InvAdjustmentLine || fail "tovalo_device_db print"
count_sheets="$(device_field InvAdjustment SyncFlags | grep -c .)" || true
count_lines="$(device_field InvAdjustmentLine Quantity)"
[ "$count_sheets" = 1 ] && [ "$(printf '%s\n' "$count_lines" | grep -c .)" = 1 ] ||
  fail "the device holds $count_sheets count sheets"
count_line="$(printf '%s\n' "$count_lines" | cut -f1)"
counted="$(field_of InvAdjustmentLine Quantity "$count_line")"
done_step "one sheet: $(field_of InvAdjustmentLine Name "$count_line") $counted"
# The list's row: the count, the item, its description, bar code, quantity on hand, difference.
sed -n 's/^ *row [0-9]* [a-z ]*\(".*\)/\1/p' "$count_list" | sed 's/^/      count list: /'

step "The count sheet synced (TovaloAdmin, Tovalo)"
count_serving="$home/TovaloAdmin-count-serving.txt"
cat >"$admin_scripts/TovaloAdmin.4.script" <<EOF2
boxes default
dump $count_serving
serve
EOF2
start_admin "$count_serving"
tile_sync "$home/count-sync.txt" || fail "the handheld program"
stop_host
done_step "$(sync_result "$home/count-sync.txt")"

step "Bar codes, default items, the review (TovaloAdmin)"
items_export="$home/DemoItems.iif"
cp "$source/tools/demo/demo-items.iif" "$items_export"
items_tree="$home/TovaloAdmin-items.txt"
review_tree="$home/TovaloAdmin-review.txt"
adjustments="$home/InventoryAdjustment-demo.txt"
cat >"$admin_scripts/TovaloAdmin.5.script" <<EOF2
boxes default
tab 1058 0
choose 1048 $company_name
tab 1057 1
choose 1073 Field 1
tap 1
tap 1015
open $items_export
answer Import Barcodes|ok
tab 1057 2
choose 1159 Grinder
choose 1163 Crème Brûlée Kit
choose 1164 Installation Service
tap 1
dump $items_tree
tap 1200
dump $review_tree
tap 1194
open $adjustments
tap 8
EOF2
admin_run
tools_run="$admin_lines"
[ -s "$items_tree" ] && [ -s "$review_tree" ] || fail "TovaloAdmin wrote no window"
cat "$items_tree" "$review_tree" >>"$details"
[ -s "$adjustments" ] || fail "the review sent nothing to $(basename "$adjustments")"
# The summary is logged on one line, its line ends written as "\n".
import_summary="$(printf '%s\n' "$tools_run" | grep -m 1 'Barcode Import finished' |
  grep -oE '[0-9]+ items (found|updated)' | paste -sd, | sed 's/,/, /g')" || true
[ -n "$import_summary" ] || fail "the bar-code import reported no summary"
[[ "$tools_run" == *"Application end"* ]] || fail "TovaloAdmin did not end cleanly"
done_step "import: $import_summary"
printf '      Barcodes: %s from %s (Field 1)\n' "$import_summary" "$(basename "$items_export")"
printf '      Items: inventory "%s", non-inventory "%s", service "%s"\n' \
  "$(shown "$items_tree" 1159)" "$(shown "$items_tree" 1163)" "$(shown "$items_tree" 1164)"
# The review's rows (name, on hand, device count, adjustment, difference) of the counted items,
# and the file it wrote.
sed -n 's/^ *row [0-9]* [a-z ]*\(".*\)/\1/p' "$review_tree" | grep -F "\"$counted_item\"" |
  sed 's/^/      review: /'
printf '      %s:\n' "$(basename "$adjustments")"
# The file is written in the desktop's code page (CP1252).
iconv -c -f CP1252 -t UTF-8 "$adjustments" | tr -d '\r' | sed 's/\t/ | /g; s/^/        /'
grep -q "^$counted_item	" <(tr -d '\r' <"$adjustments") ||
  fail "the review file does not list $counted_item"
printf '\nCounted: %s %s on the handheld, synced, reviewed in TovaloAdmin and sent to %s.\n' \
  "$counted_item" "$counted" "$(basename "$adjustments")"
