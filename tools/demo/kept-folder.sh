#!/usr/bin/env bash
# A work folder kept by an earlier run of the demo's steps is refused before anything is
# written: the company file, and every other file there, stay as they were. qbsim refuses to
# write a company over an existing file unless told --force, and a list of a kind it does not
# know is an error.
# Usage: kept-folder.sh <build folder> <source folder> <kept work folder> <scratch folder>
set -uo pipefail
build="$1"
source="$2"
kept="$3"
scratch="$4"
qbsim="$build/tools/qbsim/qbsim"
company="$kept/DemoCompany.qbsim"
fixture="$source/platform/qb/fixtures/company_ca.xml"
failures=0
check() {
  if [ "$1" -ne 0 ]; then
    echo "FAILED: $2" >&2
    failures=$((failures + 1))
  fi
}
state() { (cd "$kept" && find . -printf '%p %s %T@\n' | sort && sha256sum DemoCompany.qbsim); }

[ -f "$company" ] || { echo "No company in $kept: the demo's steps did not run there." >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"
before="$(state)"

output="$(bash "$source/tools/demo/demo-run.sh" "$build" "$source" "$kept" "$scratch/details.txt" 2>&1)"
status=$?
[ "$status" -eq 1 ]; check $? "the run in the kept folder ended with $status, not 1"
grep -q "cannot be used again" <<<"$output"; check $? "the refusal does not say why: $output"
[ ! -e "$scratch/details.txt" ]; check $? "the refused run wrote its details"

output="$("$qbsim" create "$fixture" "$company" 2>&1)"
status=$?
[ "$status" -eq 1 ]; check $? "qbsim create over the company ended with $status, not 1"
grep -q "exists" <<<"$output"; check $? "qbsim's refusal does not say why: $output"
[ "$(state)" = "$before" ]; check $? "the kept folder changed"

cp "$company" "$scratch/copy.qbsim"
"$qbsim" create --force "$fixture" "$scratch/copy.qbsim"; check $? "qbsim create --force failed"
! cmp -s "$company" "$scratch/copy.qbsim"; check $? "qbsim create --force left the old company"
"$qbsim" generate CA 2 2 1 1 "$scratch/copy.qbsim" 2>/dev/null
[ $? -eq 1 ]; check $? "qbsim generate over an existing company was not refused"

output="$("$qbsim" list "$company" Nonsense 2>&1)"
status=$?
[ "$status" -eq 1 ]; check $? "qbsim list of an unknown kind ended with $status, not 1"
grep -q "no kind Nonsense" <<<"$output"; check $? "qbsim list does not name the kind: $output"
"$qbsim" list "$company" Invoice | grep -q "W100"; check $? "qbsim list Invoice lost the invoice"

[ "$failures" -eq 0 ] || exit 1
echo "The kept folder was refused and left as it was; qbsim refused to overwrite and an unknown kind."
