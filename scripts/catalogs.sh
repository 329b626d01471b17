#!/usr/bin/env bash
# The translation catalogs, with Babel (python/zuvenk/i18n/locales):
#   bash scripts/catalogs.sh extract     the messages of the code and the report's template into zuvenk.pot
#   bash scripts/catalogs.sh update      each language's zuvenk.po from zuvenk.pot (new messages left to translate)
#   bash scripts/catalogs.sh init LANG   a catalog for a new language
#   bash scripts/catalogs.sh compile     zuvenk.mo beside each zuvenk.po, to try the package from its source
# Building the package compiles the catalogs itself (CMakeLists.txt).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
cd "$project_root"
locales=python/zuvenk/i18n/locales
template="$locales/zuvenk.pot"
case "${1:-}" in
    extract)
        pybabel extract -F babel.cfg --sort-by-file --no-wrap --add-location=file --project zuvenk \
            --copyright-holder zuvenk --msgid-bugs-address "" \
            --header-comment "# The messages of zuvenk's report and reasons, in English, to translate." \
            -o "$template" python/zuvenk
        ;;
    update) pybabel update --no-wrap --ignore-obsolete -D zuvenk -i "$template" -d "$locales" ;;
    init) pybabel init --no-wrap -D zuvenk -i "$template" -d "$locales" -l "${2:?the language code, as pl}" ;;
    compile) pybabel compile --statistics -D zuvenk -d "$locales" ;;
    *) echo "usage: bash scripts/catalogs.sh extract | update | init LANG | compile" >&2; exit 2 ;;
esac
