#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's examples, run as a newcomer runs them: in a fresh clone, every
# ```sh block in order (the first builds wavpeek, which the later ones find
# on PATH), and the sample report, the first ```console block, compared
# with what wavpeek prints. A ```shell block needs what a clone does not
# have (a release's files, the network, a key) and is shown, not run.
#
# usage: tests/readme.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$top" "$work/clone"
# Uncommitted changes to the README are what is being checked.
cp "$top/README.md" "$work/clone/README.md"
cd "$work/clone"
cp examples/tone.wav .
export PATH=$PWD/build/release:$PATH

# block LANG N: the Nth block fenced as LANG, without its fences.
block() {
    awk -v lang="$1" -v want="$2" '
        /^```/ && !on { on = ($0 == "```" lang); if (on) n++; next }
        /^```/ && on { on = 0; next }
        on && n == want { print }' README.md
}

n=1
while code=$(block sh "$n") && [[ -n $code ]]; do
    echo "== README, shell block $n:"
    sed 's/^/    /' <<<"$code"
    out=$(bash -euo pipefail -c "$code" 2>&1) || { echo "$out"; echo "failed"; exit 1; }
    n=$((n + 1))
done
((n > 1)) || { echo "no shell block in the README"; exit 1; }

echo "== README, the sample report"
sample=$(block console 1)
[[ $sample == '$ wavpeek examples/tone.wav'$'\n'* ]] || { echo "$sample"; exit 1; }
diff <(sed 1d <<<"$sample") <(wavpeek examples/tone.wav)
echo "ok"
