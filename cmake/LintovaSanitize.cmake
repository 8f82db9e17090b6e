# LINTOVA_SANITIZE builds everything with address,undefined or thread sanitizers. Such a build
# makes only the test programs that run under its sanitizers (and what they need): each test
# directory names them with lintova_discover_tests(... RUNS_UNDER ...).
set(LINTOVA_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
set_property(CACHE LINTOVA_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

if(LINTOVA_SANITIZE STREQUAL "address,undefined")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Debian's Asio hands recycled coroutine frames between a std::aligned_alloc/free path and
  # an operator new/delete one; without std::aligned_alloc it uses operator new throughout, so
  # ASan's alloc-dealloc mismatch check can stay on for our code.
  add_compile_definitions(ASIO_DISABLE_STD_ALIGNED_ALLOC)
elseif(LINTOVA_SANITIZE STREQUAL "thread")
  # -Wtsan: Asio's handler fences are not modelled, but the scheduler's mutex that hands the
  # handlers between threads is, and orders the same accesses.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
elseif(NOT LINTOVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LINTOVA_SANITIZE must be empty, address,undefined or thread")
endif()

if(LINTOVA_SANITIZE)
  # Asio keeps a worker's freed coroutine frames for its next ones: the sanitizers see a frame
  # used after its task has finished only when the frame goes back to the allocator at once.
  add_compile_definitions(ASIO_DISABLE_AWAITABLE_FRAME_RECYCLING)
  add_custom_target(lintova_sanitized_tests ALL)
endif()

# Called once every directory is added: in a sanitizer build, a target is then built only when
# a test program that runs there needs it.
function(lintova_build_only_sanitized_tests)
  if(LINTOVA_SANITIZE)
    get_property(directories DIRECTORY PROPERTY SUBDIRECTORIES)
    foreach(directory IN LISTS directories)
      set_property(DIRECTORY ${directory} PROPERTY EXCLUDE_FROM_ALL ON)
    endforeach()
  endif()
endfunction()

# lintova_discover_tests(<target> [RUNS_UNDER <sanitizers>...] [GLIB_ALLOCATION_STACKS]
#                        [<gtest_discover_tests args>])
# registers the cases of a test program; a sanitizer build builds and runs it only when its
# LINTOVA_SANITIZE value is among RUNS_UNDER.
# GLIB_ALLOCATION_STACKS, for programs that run GStreamer: under AddressSanitizer, allocations
# record their stacks with the slow unwinder. GLib has no frame pointers, so the fast one stops
# at g_malloc, and the leak of GLib's quark table could not be told from a leak of our own. It
# makes allocating several times slower, so it is left to the programs that need it.
function(lintova_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 TESTS "GLIB_ALLOCATION_STACKS" "" "RUNS_UNDER")
  if(LINTOVA_SANITIZE)
    if(NOT LINTOVA_SANITIZE IN_LIST TESTS_RUNS_UNDER)
      return()
    endif()
    add_dependencies(lintova_sanitized_tests ${target})
  endif()
  if(TESTS_GLIB_ALLOCATION_STACKS AND LINTOVA_SANITIZE STREQUAL "address,undefined")
    list(APPEND TESTS_UNPARSED_ARGUMENTS PROPERTIES ENVIRONMENT_MODIFICATION
         "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  endif()
  gtest_discover_tests(${target} ${TESTS_UNPARSED_ARGUMENTS})
endfunction()
