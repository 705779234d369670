#!/bin/sh
# The model layer of the settings document stays in Qt Core: no header of
# another Qt module and none of the widget folders above it may reach it.
# Usage: check_qtcore_only.sh <source root> <QtCore include folder>
root=$1
qtcore=$2
status=0
for file in "$root"/document/models/*.h "$root"/document/models/*.cpp; do
  for header in $(sed -n 's/^#include <\(Q[A-Za-z]*\)>.*/\1/p' "$file"); do
    if [ ! -e "$qtcore/$header" ]; then
      echo "$file: <$header> is not a Qt Core header"
      status=1
    fi
  done
  if grep -n '^#include "\(app/\|document/panes/\|document/sheets/\|document/window/\)' "$file"; then
    echo "$file: includes a widget layer"
    status=1
  fi
done
exit $status
