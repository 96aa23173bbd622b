#!/usr/bin/env bash
# Display smoke test: starts the program from a temporary program folder on a
# virtual X display, answers the start's questions, finds the main window
# "Coriva", takes screenshots, closes the program through the navigator's
# "Uscita" and checks what the shutdown wrote.
#
# Usage: display_smoke.sh <path of the coriva executable> <folder for the screenshots>
# Exit codes: 0 passed, 77 skipped (no xvfb-run, xdotool or import), other: failed.
set -uo pipefail

if [ "${1:-}" != "--inner" ]; then
  BIN=${1:?coriva executable}
  OUT=${2:?screenshot folder}
  for tool in xvfb-run xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "display smoke: $tool not found, skipped"
      exit 77
    fi
  done
  [ -x "$BIN" ] || { echo "display smoke: $BIN not found"; exit 1; }
  mkdir -p "$OUT"
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inner "$BIN" "$OUT"
fi

BIN=$2
OUT=$3
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
DIR=$(mktemp -d)
PID=""
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID" 2>/dev/null; fi
  rm -rf "$DIR" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

fail() { echo "display smoke: FAILED: $*"; [ -f "$DIR/coriva.log" ] && sed 's/^/  coriva: /' "$DIR/coriva.log"; exit 1; }

# The program folder: the executable and a small catalogue with one
# template due this month (so the notices of the month appear at start).
cp "$BIN" "$DIR/coriva"
mkdir -p "$DIR/catalogo"
MONTH=$(date +%-m)
cat > "$DIR/catalogo/catalogo.txt" <<CAT
VERSIONE = 1
[PRATICA]
ID_PRATICA = 1
NOME = IMU - Imposta municipale propria
[PRATICA]
ID_PRATICA = 2
NOME = TRIBUTI - Tributi minori
[MANIF]
ID_MANIF = 1
ID_PRATICA = 1
CODICE = 1
NOME = Versamento dell'acconto IMU
MESE = 6
GIORNO = 16
[MANIF]
ID_MANIF = 2
ID_PRATICA = 1
CODICE = 2
NOME = Scadenza di questo mese
MESE = $MONTH
GIORNO = 32
[MANIF]
ID_MANIF = 3
ID_PRATICA = 1
CODICE = 3
NOME = Modello senza scadenza
MESE = 0
GIORNO = 0
CAT

# Waits up to $2 seconds for a visible window whose whole name matches $1;
# prints its id.
wait_window() {
  local pattern=$1 seconds=$2 id=""
  for _ in $(seq 1 $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

shot() { import -window root "$OUT/$1.png" || fail "screenshot $1"; echo "display smoke: screenshot $OUT/$1.png"; }

press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers "$2"
}

cd "$DIR"
./coriva > "$DIR/coriva.log" 2>&1 &
PID=$!

sleep 0.8
shot 1-splash

Q=$(wait_window '^Verifica aggiornamenti$' 20) || fail "the update question did not appear"
sleep 0.3
shot 2-update-question
press "$Q" Escape   # No

N=$(wait_window '^Avvisi del mese di ' 10) || fail "the notices of the month did not appear"
sleep 0.3
shot 3-notices
press "$N" Return

W=$(wait_window '^Coriva$' 10) || fail "the main window \"Coriva\" did not appear"
sleep 0.8
shot 4-main-window
echo "display smoke: found the window \"Coriva\" ($W)"

# "Uscita" is the fifth navigator item: below the menu bar, the panel's
# header (28) and four items of 48.
MENU_Y=24
xdotool mousemove --window "$W" 60 $((MENU_Y + 28 + 4 * 48 + 24)) click 1
E=$(wait_window '^Fine programma$' 10) || fail "the exit question did not appear"
sleep 0.3
shot 5-exit-question
press "$E" Return   # Yes

for _ in $(seq 1 100); do
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$PID" 2>/dev/null && fail "the program did not end after the exit question"
wait "$PID"
RC=$?
PID=""
[ "$RC" -eq 0 ] || fail "exit code $RC"
[ -f "$DIR/CORIVA.XML" ] || fail "CORIVA.XML was not written at shutdown"
grep -q "<ULTIMAPRATICA>1</ULTIMAPRATICA>" "$DIR/CORIVA.XML" || fail "CORIVA.XML has no ULTIMAPRATICA 1"
[ -f "$DIR/ici.txt" ] && [ -f "$DIR/alie.txt" ] || fail "ici.txt and alie.txt were not written"
echo "display smoke: passed"
