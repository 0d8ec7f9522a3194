#!/usr/bin/env bash
# The direction of use between the libraries, checked three ways over one table
# that tests/layering/CMakeLists.txt writes from the kv_library declarations,
# a line per library: NAME FOLDER ARCHIVE GENERATED-ROOT MAY-USE...
#
#   layering.sh sources  TABLE SOURCE-DIR BUILD-DIR   no include goes around the include roots
#   layering.sh includes TABLE SOURCE-DIR BUILD-DIR   each library sees exactly the headers it may use
#   layering.sh symbols  TABLE SOURCE-DIR BUILD-DIR   each archive uses only symbols of what it may use
set -uo pipefail
export LC_ALL=C

mode=$1 table=$2 source_dir=$3 build_dir=$4
libs=()
declare -A folder archive generated uses
while read -r name dir ar gen rest; do
    libs+=("$name")
    folder[$name]=$dir archive[$name]=$ar generated[$name]=$gen uses[$name]=" $rest "
done <"$table"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
may_use() { [ "$1" = "$2" ] || [[ ${uses[$1]} == *" $2 "* ]]; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kv-layering-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints "file:line: include" for every include that could reach a header
# without its library's include root: a ".." step (a source's own folder, or
# a root's link into the source tree, leads anywhere from there), an absolute
# path, or a name a macro computes.
refused_includes() {
    awk '/^[ \t]*#[ \t]*include/ {
        line = $0
        sub(/^[ \t]*#[ \t]*include(_next)?[ \t]*/, "", line)
        if (match(line, /^"[^"]*"/) || match(line, /^<[^>]*>/)) {
            name = substr(line, 2, RLENGTH - 2)
            if (name !~ /^\// && name !~ /(^|\/)\.\.(\/|$)/)
                next
        }
        print FILENAME ":" FNR ": " $0
    }' "$@"
}

# The compile command of one of the library's own sources, as words, without
# its source, object and dependency file: the view of the headers it has.
library_command() {
    local lib=$1 cmd
    cmd=$(awk -v dir="$source_dir/src/${folder[$lib]}/" '
        /^  "command": / { command = $0 }
        /^  "file": / && index($0, "\"" dir) && $0 ~ /\.cpp",?$/ { print command; exit }
    ' "$build_dir/compile_commands.json")
    [ -n "$cmd" ] || return 1
    cmd=${cmd#  \"command\": \"}
    cmd=${cmd%\",}
    cmd=${cmd//\\\"/\"}
    cmd=${cmd//\\\\/\\}
    local words=() kept=()
    eval "words=($cmd)"
    local i=0
    [ "$(basename "${words[0]}")" = ccache ] && i=1
    for (( ; i < ${#words[@]}; i++)); do
        case ${words[i]} in
            -o | -c | -MT | -MF) i=$((i + 1)) ;;
            -MD) ;;
            *) kept+=("${words[i]}") ;;
        esac
    done
    printf '%s\n' "${kept[@]}"
}

# One header of a library stands for all of it (its folder is one include
# root), and so does each generated header it has.
headers_of() {
    local lib=$1 first
    first=$(find "$source_dir/src/${folder[$lib]}" -maxdepth 1 -name '*.h' -printf '%f\n' | sort | head -n 1)
    echo "${folder[$lib]}/$first"
    if [ -d "${generated[$lib]}" ]; then
        (cd "${generated[$lib]}" && find . -name '*.h' | sed 's|^\./||' | sort)
    fi
}

check_sources() {
    local files
    mapfile -t files < <(find "$source_dir/src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) | sort)
    local refused
    refused=$(refused_includes "${files[@]}")
    [ -z "$refused" ] || fail "includes that go around the include roots:"$'\n'"$refused"
    echo "checked the includes of ${#files[@]} sources"

    # The check refuses the way round that the compiler itself would accept:
    # from a library's folder up and into any other.
    : >"$work/around.cpp"
    local l m
    for l in "${libs[@]}"; do
        for m in "${libs[@]}"; do
            may_use "$l" "$m" && continue
            echo "#include \"${folder[$l]}/../${folder[$m]}/$(headers_of "$m" | head -n 1 | cut -d/ -f2)\"" >>"$work/around.cpp"
            echo "# include \"../${folder[$m]}/x.h\"" >>"$work/around.cpp"
        done
    done
    echo '#include "/usr/include/stdio.h"' >>"$work/around.cpp"
    local probes
    probes=$(grep -c include "$work/around.cpp")
    refused=$(refused_includes "$work/around.cpp" | wc -l)
    [ "$refused" -eq "$probes" ] || fail "the check let $((probes - refused)) of $probes includes around the roots pass"
    echo "refused $refused of $probes probe includes around the roots"
}

# A probe includes one header into a library's view with the library's own
# command: a header it may not use must be missing, the ones it may use must
# compile. Compiling only for syntax makes a probe take a fraction of a second.
check_includes() {
    local lib m h out rc cmd
    for lib in "${libs[@]}"; do
        if ! mapfile -t cmd < <(library_command "$lib"); then
            fail "$lib: no compile command in $build_dir/compile_commands.json"
            continue
        fi
        local allowed="$work/$lib-allowed.cpp"
        : >"$allowed"
        for m in "${libs[@]}"; do
            while read -r h; do
                if may_use "$lib" "$m"; then
                    echo "#include \"$h\"" >>"$allowed"
                    continue
                fi
                echo "#include \"$h\"" >"$work/probe.cpp"
                out=$("${cmd[@]}" -fsyntax-only "$work/probe.cpp" 2>&1)
                rc=$?
                if [ $rc -eq 0 ]; then
                    fail "$lib sees $h of $m"
                elif ! grep -qE "$h: No such file or directory|'$h' file not found" <<<"$out"; then
                    fail "$lib including $h failed for another reason than the missing header:"$'\n'"$out"
                else
                    echo "ok   $lib does not see $h"
                fi
            done < <(headers_of "$m")
        done
        # These parse Qt's headers, a second or two each: as many at once as
        # there are processors.
        while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
        ("${cmd[@]}" -fsyntax-only "$allowed" >"$work/$lib.out" 2>&1; echo $? >"$work/$lib.rc") &
    done
    wait
    for lib in "${libs[@]}"; do
        if [ "$(cat "$work/$lib.rc" 2>/dev/null)" = 0 ]; then
            echo "ok   $lib compiles with $(sed 's/#include //; s/"//g' "$work/$lib-allowed.cpp" | tr '\n' ' ')"
        elif [ -f "$work/$lib-allowed.cpp" ]; then
            fail "$lib does not compile with the headers it may use:"$'\n'"$(cat "$work/$lib.out")"
        fi
    done
}

# Every symbol a library leaves undefined is defined by the library itself,
# by one it may use, or by none of ours (Qt, libzip, libpq, the system).
# Reads "library symbol type" lines of nm's definitions and uses.
wrong_way_symbols() {
    awk -v table="$1" '
        BEGIN { while ((getline line < table) > 0) { n = split(line, f, " "); for (i = 5; i <= n; i++) may[f[1], f[i]] = 1 } }
        $3 != "U" { defined[$1, $2] = 1; definers[$2] = definers[$2] " " $1; next }
        { used[$1, $2] = 1 }
        END {
            for (key in used) {
                split(key, k, SUBSEP); lib = k[1]; sym = k[2]
                if ((lib, sym) in defined || !(sym in definers)) continue
                n = split(definers[sym], by, " "); ok = 0
                for (i = 1; i <= n; i++) if ((lib, by[i]) in may) ok = 1
                if (!ok) print lib, sym, definers[sym]
            }
        }'
}

symbols_of() {  # library archive → "library symbol type" for every global symbol
    nm -P -g "$2" | awk -v lib="$1" 'NF >= 2 && $2 ~ /^[A-Za-z]$/ { print lib, $1, $2 }'
}

check_symbols() {
    local lib
    # First a pair of archives where the lower one calls the upper one, so a
    # check that reads nothing cannot pass as a clean one.
    printf 'int kv_upper();\nint kv_lower() { return kv_upper(); }\n' >"$work/lower.cpp"
    printf 'int kv_lower();\nint kv_upper() { return 1; }\nint kv_user() { return kv_lower(); }\n' >"$work/upper.cpp"
    local cxx
    cxx=$(library_command "${libs[0]}" | head -n 1)
    for lib in lower upper; do
        if ! { "$cxx" -c "$work/$lib.cpp" -o "$work/$lib.o" && ar rcs "$work/lib$lib.a" "$work/$lib.o"; }; then
            fail "could not build the $lib fixture"
        fi
    done
    printf 'lower lower %s - \nupper upper %s - lower\n' "$work/liblower.a" "$work/libupper.a" >"$work/table"
    local seeded
    seeded=$({ symbols_of lower "$work/liblower.a"; symbols_of upper "$work/libupper.a"; } | wrong_way_symbols "$work/table")
    if [[ $seeded == "lower _Z8kv_upperv  upper" ]]; then
        echo "ok   a lower archive calling an upper one is found"
    else
        fail "a lower archive calling an upper one is not found as such: '$seeded'"
    fi

    for lib in "${libs[@]}"; do
        [ -f "${archive[$lib]}" ] || fail "$lib: no archive ${archive[$lib]} (build first)"
    done
    local wrong
    wrong=$(for lib in "${libs[@]}"; do symbols_of "$lib" "${archive[$lib]}"; done | wrong_way_symbols "$table" | sort)
    while read -r lib sym by; do
        [ -n "$lib" ] || continue
        fail "$lib uses $(c++filt <<<"$sym"), defined in $by only"
    done <<<"$wrong"
    [ -n "$wrong" ] || echo "ok   ${#libs[@]} archives use only what they may use"
}

case $mode in
    sources) check_sources ;;
    includes) check_includes ;;
    symbols) check_symbols ;;
    *) echo "unknown check: $mode" >&2; exit 2 ;;
esac
if [ $failures -gt 0 ]; then
    echo "$failures layering failure(s)"
    exit 1
fi
