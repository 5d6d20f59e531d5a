# Instrumented native trees. Included by the top-level CMakeLists.txt before any target exists,
# so that every library, test and program of the tree gets the same flags.
#
#   KELVOX_SANITIZE=address,undefined   every target built with those sanitizers; undefined
#                                       behaviour ends the program instead of being reported and
#                                       passed over (make asan builds build/asan this way)
#   KELVOX_FUZZ=replay                  also build the fuzz targets, each with a main that runs
#                                       the files and folders it is given (fuzz/replay_main.cpp)
#   KELVOX_FUZZ=libfuzzer               also build the fuzz targets with libFuzzer (clang only;
#                                       fuzz/run_fuzzer.sh)
set(KELVOX_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
set(KELVOX_FUZZ "" CACHE STRING "Fuzz targets: empty (none), replay or libfuzzer")

if(KELVOX_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "KELVOX_SANITIZE is for native trees")
  endif()
  add_compile_options(-fsanitize=${KELVOX_SANITIZE} -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KELVOX_SANITIZE})
endif()

if(KELVOX_FUZZ STREQUAL "libfuzzer")
  # Coverage feedback for libFuzzer from every object; only the targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
elseif(KELVOX_FUZZ AND NOT KELVOX_FUZZ STREQUAL "replay")
  message(FATAL_ERROR "KELVOX_FUZZ must be replay or libfuzzer, not ${KELVOX_FUZZ}")
endif()
