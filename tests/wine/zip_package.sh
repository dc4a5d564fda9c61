#!/bin/sh
# Makes the Windows ZIP and checks it: the exe, the Windows user's guide, the
# changes and the manual page rendered as text are inside, every text file
# with CR LF line ends, a SHA-256 checksum of the ZIP lies beside it, the exe
# carries its version and its manifest, and the exe, unpacked, derives a
# known password under wine.
#   zip_package.sh BUILD_DIR WINE64 PASSWORD_TABLE VERSION
set -eu
build=$1 wine64=$2 table=$3 version=$4
name=quenvale-$version-windows-x86_64
expected=$(awk -F'\t' '$5 == "typical" { print $4 }' "$table")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "$*"; exit 1; }

rm -f "$build"/quenvale-*-windows-x86_64.zip "$build"/quenvale-*-windows-x86_64.zip.sha256
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build/$name.zip")
(cd "$build" && sha256sum -c --quiet "$name.zip.sha256") ||
  fail "no SHA-256 checksum of the ZIP beside it, or a wrong one"
(cd "$scratch" && cmake -E tar xf "$zip")
top=$scratch/$name
for f in bin/quenvale.exe README.txt CHANGES.txt quenvale.1.txt; do
  [ -s "$top/$f" ] || fail "missing from the zip: $f"
done
# Every file but the exe is text for Notepad, which before Windows 10 1809
# shows a file with LF line ends as one line: each line ends with CR LF, the
# last one too.
(cd "$top" && find . -type f ! -name '*.exe') | while read -r f; do
  lf=$(tr -cd '\n' <"$top/$f" | wc -c)
  crlf=$(grep -c "$(printf '\r')\$" "$top/$f" || true)
  [ "$lf" -gt 0 ] && [ "$crlf" -eq "$lf" ] && [ "$(tail -c 2 "$top/$f" | od -An -c | tr -d ' ')" = '\r\n' ] ||
    fail "$f: not every line ends with CR LF ($crlf of $lf)"
done
# The ZIP's text files, as the checks below read them.
for f in README.txt CHANGES.txt quenvale.1.txt; do
  tr -d '\r' <"$top/$f" >"$scratch/$f"
done
grep -q '^# Quenvale on Windows' "$scratch/README.txt" || fail "README.txt is not the Windows user's guide"
grep -q -- '--copy' "$scratch/README.txt" || fail "the Windows user's guide does not list the options"
grep -qi 'no licence' "$scratch/README.txt" || fail "the guide does not say that no licence is stated"
grep -q "^$version" "$scratch/CHANGES.txt" || fail "CHANGES.txt has no entry for $version"

# The manual page rendered, not its source: the heading in UTF-8, the table
# laid out in columns, no roff or tbl requests and no overstrikes left; and
# a section for Windows.
page=$scratch/quenvale.1.txt
if command -v groff >/dev/null; then
  grep -q '生成的分发密码为:' "$page" || fail "the manual page's heading is not UTF-8 text"
  grep -Eq '^ +digits +0123456789$' "$page" || fail "the character-class table is not rendered"
  grep -Eq '^ +punctuation +~!@#\$%\^&\*\(\):;,\.\?$' "$page" || fail "the punctuation row is not rendered"
  ! grep -Eq '^\.(TH|TS|TE|SH)' "$page" || fail "roff requests are left in the manual page"
  ! LC_ALL=C grep -q "$(printf '\b')" "$page" || fail "the manual page has overstrikes"
  grep -q '^WINDOWS' "$page" || fail "the manual page has no Windows section"
fi

# The version resource (UTF-16 strings) and the manifest (UTF-8 XML), read
# back from the exe.
exe=$top/bin/quenvale.exe
versions=$(strings -el "$exe")
for want in 'FileVersion' 'ProductVersion' 'FileDescription' 'Quenvale password deriver'; do
  printf '%s\n' "$versions" | grep -qx "$want" || fail "the version resource lacks $want"
done
[ "$(printf '%s\n' "$versions" | grep -cxF "$version")" -ge 2 ] || fail "the version resource lacks the version $version"
for want in '<requestedExecutionLevel level="asInvoker"' '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
            'WindowsSettings">UTF-8</activeCodePage>' 'WindowsSettings">true</longPathAware>'; do
  grep -aqF "$want" "$exe" || fail "the manifest lacks $want"
done

out=$("$wine64" "$top/bin/quenvale.exe" 'my master password' github.com </dev/null)
line=$(printf '%s\n' "$out" | sed -n 3p)
[ "$line" = "$expected" ] || { echo "wrong output from the unpacked exe: $out"; exit 1; }
