#!/usr/bin/env bash
# Fails unless the executable is a PE32+ GUI program importing Windows system DLLs only.
set -euo pipefail
exe=$1
dump=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Magic.*020b' <<<"$dump" || { echo "$exe: not PE32+"; exit 1; }
grep -q 'Subsystem.*00000002' <<<"$dump" || { echo "$exe: not a GUI executable"; exit 1; }
allowed='^(kernel32|user32|gdi32|shell32|comdlg32|dwmapi|shcore|ole32|oleaut32|advapi32|msvcrt|winhttp|ws2_32|crypt32|bcrypt|uxtheme|imm32|version|ntdll)\.dll$'
status=0
while read -r dll; do
  if ! tr 'A-Z' 'a-z' <<<"$dll" | grep -Eq "$allowed"; then
    echo "$exe imports a DLL that Windows does not ship: $dll"
    status=1
  fi
done < <(sed -n 's/.*DLL Name: //p' <<<"$dump")
[ $status -eq 0 ] && echo "imports: Windows system DLLs only"
exit $status
