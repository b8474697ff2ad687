# tessary_module(<name> DEPS ...)
# Builds modules/<name> as the static library tessary_<name> from every .cpp/.h in the folder and
# its sub-folders (a module's rooms), qml/ aside (new files are picked up at the next build).
# Headers are included as "<name>/Header.h" or "<name>/<room>/Header.h" from the module itself and
# from what links it (tessary_module_include_root). Files under qml/ (QML, SVG, JSON, JPEG, PNG) become resources under qrc:/qml/<name>/.
# Ninja reruns moc only for the headers it knew at moc's last run, so a class added to a module
# after that would stay without its generated code (a link error) in an incremental build. When
# the folder's file list changes, moc's output is removed so that it runs again.
function(tessary_rerun_moc_when_files_change target files)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
  string(JOIN "\n" listed ${files})
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL listed)
    file(WRITE ${list_file} "${listed}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# Precompiled headers: most compile time of a unit went to parsing the same standard library, Qt,
# QCoro and JSON headers again. Each library and test program precompiles those stable
# third-party headers once (never our own headers, which change often). Programs of one or two
# units (screen test set-ups, benchmarks, helpers) gain nothing from one: GCC accepts a
# precompiled header only under the same macros, so they cannot borrow another target's, and
# building their own costs what parsing the headers once does. -Winvalid-pch (an error under
# -Werror) makes a precompiled header that GCC refuses fail the build instead of silently parsing
# everything again.
set(TESSARY_PCH_HEADERS
  <algorithm> <chrono> <functional> <memory> <optional> <stdexcept> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer> <QString>
  <QStringList> <QTimer> <QUrl> <QVariant> <QNetworkReply>
  <QCoro/QCoroTask> <nlohmann/json.hpp>)
set(TESSARY_TEST_PCH_HEADERS ${TESSARY_PCH_HEADERS} <QCoreApplication> <QTemporaryDir> <gtest/gtest.h>)

function(tessary_precompile target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  if(ARG_TEST)
    target_precompile_headers(${target} PRIVATE ${TESSARY_TEST_PCH_HEADERS})
  else()
    target_precompile_headers(${target} PRIVATE ${TESSARY_PCH_HEADERS})
  endif()
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# An include root of the module's own: a folder in the build tree holding one link, "<name>", to
# modules/<name>. Public to whatever links the module, so a target (a module, the app, a test
# program) sees its own headers and those of the modules it links, directly or through another,
# with the spelling "<module>/Header.h" kept; an include of a module above it does not compile.
function(tessary_module_include_root name)
  set(root ${PROJECT_BINARY_DIR}/module_includes/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(tessary_${name} PUBLIC ${root})
endfunction()

function(tessary_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/qml/")
  if(NOT sources)
    return() # a module whose code has not landed yet
  endif()
  add_library(tessary_${name} STATIC ${sources})
  tessary_rerun_moc_when_files_change(tessary_${name} "${sources}")
  tessary_module_include_root(${name})
  # What every module uses: Qt's core, network, GUI and QML types (headers of one module reach
  # the others, so they share include paths), coroutines, JSON and OpenSSL's hashes.
  target_link_libraries(tessary_${name} PUBLIC Qt6::Core Qt6::Network Qt6::Gui Qt6::Qml Qt6::Quick
    QCoro6::Core QCoro6::Network QCoro6::Qml nlohmann_json::nlohmann_json OpenSSL::Crypto ${ARG_DEPS})
  tessary_precompile(tessary_${name})
  file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/qml
    ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.js
    ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.svg ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.json
    ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.jpg ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.png)
  if(qml_files)
    list(TRANSFORM qml_files PREPEND "qml/")
    qt_add_resources(tessary_${name} "tessary_${name}_qml"
      PREFIX "/qml/${name}" BASE "${CMAKE_CURRENT_SOURCE_DIR}/qml" FILES ${qml_files})
  endif()
endfunction()

# tessary_tests(<module> LIBS ... [TIMEOUT s] [LOCKED_SUITE suite... LOCK name])
# tests/<module>/*.cpp become one GoogleTest program whose cases ctest runs one by one, labelled
# with the module. Each LOCKED_SUITE runs as one ctest entry of its own name under the resource
# lock LOCK, for tests that need something only one test may hold at a time (a fixed port).
# tests/<module>/qml/tst_*.qml, when present, run under Qt Quick Test with the setup object in
# tests/<module>/qml/*.cpp.
function(tessary_tests module)
  cmake_parse_arguments(ARG "" "TIMEOUT;LOCK" "LIBS;LOCKED_SUITE" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_executable(${module}_tests ${sources})
    target_link_libraries(${module}_tests PRIVATE tessary_testsupport ${ARG_LIBS})
    tessary_precompile(${module}_tests TEST)
    set(discovered "")
    if(ARG_LOCKED_SUITE)
      set(locked "")
      foreach(suite ${ARG_LOCKED_SUITE})
        list(APPEND locked "${suite}.*")
        add_test(NAME ${suite} COMMAND ${module}_tests --gtest_filter=${suite}.*)
        set_tests_properties(${suite} PROPERTIES LABELS ${module} TIMEOUT ${ARG_TIMEOUT}
          RESOURCE_LOCK ${ARG_LOCK})
      endforeach()
      list(JOIN locked ":" locked)
      set(discovered TEST_FILTER "-${locked}")
    endif()
    gtest_discover_tests(${module}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${discovered}
      PROPERTIES LABELS ${module} TIMEOUT ${ARG_TIMEOUT})
  endif()
  file(GLOB qml_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qml/tst_*.qml)
  if(qml_tests)
    file(GLOB setup CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.h)
    add_executable(${module}_qml_tests ${setup})
    target_link_libraries(${module}_qml_tests PRIVATE tessary_testsupport Qt6::QuickTest ${ARG_LIBS})
    target_compile_definitions(${module}_qml_tests PRIVATE
      QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/qml")
    add_test(NAME ${module}_qml COMMAND ${module}_qml_tests -input ${CMAKE_CURRENT_SOURCE_DIR}/qml)
    set_tests_properties(${module}_qml PROPERTIES LABELS "${module};qml" TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material")
  endif()
endfunction()

# tessary_bench(<name> SOURCES ... LIBS ...): a benchmark program under bench/, built by default,
# run only on request (scripts/bench).
function(tessary_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()
