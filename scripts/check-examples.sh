#!/usr/bin/env bash
# Runs the examples of README.md, docs/*.md, CONTRIBUTING.md and CHANGELOG.md as written,
# in a fresh clone of HEAD (what is not committed is not checked), and checks that their
# relative links lead to files.
#
# How the documents mark their code blocks:
#   ```sh     runs. Each block runs in a bash of its own (set -euo pipefail), in the
#             clone's root, with no input; the blocks of a file in order, the files in the
#             order above. What a block leaves in the clone the later blocks
#             see, so a page begins by building what it needs (a build that is already
#             there costs nothing). A block's background processes are stopped when it ends.
#   ```shell  is shown, not run: it needs a display, systemd or root's say over the
#             machine, or takes longer than this check (the set-up commands, installing
#             packages, the deployment, the benchmarks). Keep these few.
#   Code in another language (c, cpp, cmake, python, js, html, text) is not run; the
#   programs in examples/ that it comes from are built by sh blocks and by install_test.
#   A block marked bash, console or with no language is refused, so that none is left out
#   unawares: mark it sh, shell or text.
#
# Usage: scripts/check-examples.sh [--keep] [FILE...]   (default: the files above)
#   --keep  leaves the clone (its folder is printed) to look into a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

keep=false
if [ "${1:-}" = --keep ]; then
  keep=true
  shift
fi
[ $# -gt 0 ] || set -- README.md docs/*.md CONTRIBUTING.md CHANGELOG.md
if [ -n "$(git status --porcelain -- "$@")" ]; then
  echo "check-examples: uncommitted changes in $* are not checked (HEAD is)" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quiltmark-examples.XXXXXX")
clone=$work/quiltmark
cleanup() {
  if $keep; then
    echo "check-examples: the clone is kept in $clone" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
git clone -q "$source" "$clone"

# Splits a file's code blocks into $work/blocks/: one script per sh block, and a line
# "LINE KIND" per block in the list printed (KIND: run, shown, refused).
extract() {
  local file=$1 out=$2
  awk -v out="$out" '
    function trimmed(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    !inside && /^[ \t]*```/ {
      indent = match($0, /```/) - 1
      info = trimmed(substr($0, indent + 4))
      inside = 1
      blocks++
      if (info == "sh") {
        kind = "run"
        script = sprintf("%s.%03d.sh", out, blocks)
        printf "" > script
      } else if (info == "" || info == "bash" || info == "console" || info == "zsh" ||
                 info == "shell-session") {
        kind = "refused"
      } else {
        kind = "shown"
      }
      print NR, kind, script
      next
    }
    inside && /^[ \t]*```[ \t]*$/ {
      if (kind == "run") close(script)
      inside = 0
      script = ""
      next
    }
    inside && kind == "run" {
      line = $0
      # The fence may be indented (in a list): its indentation is not part of the code.
      for (i = 0; i < indent && substr(line, 1, 1) == " "; i++) line = substr(line, 2)
      print line > script
    }
    END { if (inside) print NR, "unclosed", "" }
  ' "$file"
}

# Every relative link [..](path) or ![..](path) leads to a file or folder of the clone.
check_links() {
  local file=$1 failed=0 target path
  while read -r target; do
    case "$target" in
      http://* | https://* | mailto:* | '#'*) continue ;;
    esac
    path=${target%%#*}
    if [ ! -e "$clone/$(dirname "$file")/$path" ]; then
      echo "check-examples: $file: the link $target leads to nothing" >&2
      failed=1
    fi
  done < <(grep -o '\]([^)]*)' "$clone/$file" | sed 's/^](\(.*\))$/\1/' | sed 's/ .*//')
  return $failed
}

mkdir -p "$work/blocks" "$work/logs"
failed=0
declare -a runs=()
for file in "$@"; do
  if [ ! -f "$clone/$file" ]; then
    echo "check-examples: $file is not in HEAD" >&2
    failed=1
    continue
  fi
  check_links "$file" || failed=1
  name=$(echo "$file" | tr '/' '_')
  while read -r line kind script; do
    case "$kind" in
      run) runs+=("$file:$line:$script") ;;
      refused)
        echo "check-examples: $file:$line: a code block without a language, or bash or console: mark it sh (runs), shell (shown) or text" >&2
        failed=1
        ;;
      unclosed)
        echo "check-examples: $file: a code block is not closed" >&2
        failed=1
        ;;
    esac
  done < <(extract "$clone/$file" "$work/blocks/$name")
done
[ $failed -eq 0 ] || exit 1

total=$SECONDS
for entry in "${runs[@]}"; do
  where=${entry%:*}
  script=${entry##*:}
  log=$work/logs/$(basename "$script" .sh).log
  started=$SECONDS
  # The block's bash leads a session of its own, so whatever it leaves running is found
  # by that session's process group and stopped.
  (cd "$clone" && exec setsid --wait bash -c 'echo $$ > "$1.pgid"; exec bash -euo pipefail "$1"' \
    block "$script" < /dev/null > "$log" 2>&1) &
  status=0
  wait $! || status=$?
  [ -f "$script.pgid" ] && kill -TERM -- "-$(cat "$script.pgid")" 2> /dev/null || true
  if [ $status -ne 0 ]; then
    echo "check-examples: $where: failed with status $status after $((SECONDS - started)) s" >&2
    echo "--- the block:" >&2
    cat "$script" >&2
    echo "--- its output (the last 60 lines):" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
  echo "$where: ok ($((SECONDS - started)) s)"
done
echo "check-examples: ${#runs[@]} blocks ran as written in $((SECONDS - total)) s"
