# The Windows build: resources (the manifests) and what it links. zlib from libz-mingw-w64-dev, the libraries that
# scripts/windows-deps cross-builds from Debian's source packages (cached outside the clone),
# nlohmann-json as the header-only Debian package, and GoogleTest from Debian's own sources.
enable_language(RC)
# The wide Windows API throughout, and no min/max macros to clash with the standard library's.
add_compile_definitions(UNICODE _UNICODE NOMINMAX)

execute_process(
  COMMAND "${PROJECT_SOURCE_DIR}/scripts/windows-deps"
  OUTPUT_VARIABLE windows_dependency_prefixes
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE windows_dependency_result)
if(NOT windows_dependency_result EQUAL 0)
  message(FATAL_ERROR "scripts/windows-deps could not provide the Windows libraries: its reason "
                      "is above")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${windows_dependency_prefixes})

# A library built anew (from another source version, or by another recipe) lies in another
# prefix: whatever an earlier configure of this tree found in a prefix that is no longer current
# is looked up again, so that the build never keeps linking a replaced library.
list(GET windows_dependency_prefixes 0 windows_first_prefix)
get_filename_component(windows_dependency_cache "${windows_first_prefix}" DIRECTORY)
string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" windows_cache_pattern "${windows_dependency_cache}")
get_cmake_property(windows_cached_variables CACHE_VARIABLES)
set(windows_stale_lookups FALSE)
foreach(variable IN LISTS windows_cached_variables)
  string(REGEX MATCHALL "${windows_cache_pattern}/[^/;\" ]+" named "$CACHE{${variable}}")
  foreach(prefix IN LISTS named)
    if(NOT prefix IN_LIST windows_dependency_prefixes)
      unset(${variable} CACHE)
      set(windows_stale_lookups TRUE)
      break()
    endif()
  endforeach()
endforeach()
if(windows_stale_lookups)
  foreach(variable IN LISTS windows_cached_variables)
    if(variable MATCHES "^__pkg_config_checked_")
      unset(${variable} CACHE)
    endif()
  endforeach()
endif()

# pkg-config sees only the Windows libraries.
set(windows_pkgconfig_dirs /usr/x86_64-w64-mingw32/lib/pkgconfig)
foreach(prefix IN LISTS windows_dependency_prefixes)
  list(APPEND windows_pkgconfig_dirs "${prefix}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" windows_pkgconfig_path "${windows_pkgconfig_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${windows_pkgconfig_path}")
set(ENV{PKG_CONFIG_PATH} "")

# nlohmann-json's own package points at /usr/include, where the Linux C library's headers
# would shadow the Windows ones; only its folder is put on the include path.
set(windows_json_include "${CMAKE_BINARY_DIR}/header-only")
file(MAKE_DIRECTORY "${windows_json_include}")
file(CREATE_LINK /usr/include/nlohmann "${windows_json_include}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${windows_json_include}")

if(TARVUNO_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
