# Sourced by scripts/test and scripts/fuzz: compile through ccache when it is
# installed (setup-packages.sh installs it), so that a later run on the same
# machine compiles only what changed, in this checkout or in another clone.
# Paths are taken relative to the checkout and the working folder is left
# out of the hash, so clones at other paths share the cache; the compile
# lines name no path of the checkout (the tests' paths are in a generated
# header), and what differs between clones is compiled again.
cache_options=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD"
    export CCACHE_NOHASHDIR=1
    cache_options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
