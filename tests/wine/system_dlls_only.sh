#!/bin/sh
# Fails when the executable imports a DLL that Windows does not ship itself
# (a C++ runtime, libgcc, winpthread beside the exe).
#   system_dlls_only.sh OBJDUMP EXE
set -u
objdump=$1 exe=$2
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
status=0
for dll in $dlls; do
  case $(printf '%s' "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|shell32.dll|user32.dll|advapi32.dll|ucrtbase.dll|api-ms-win-*.dll) ;;
    *) echo "imports $dll"; status=1 ;;
  esac
done
exit $status
