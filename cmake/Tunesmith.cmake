# What every target of the project's own takes: its warnings, and for a library of src/ the
# include path that gives its own folder, and only that, to itself and to those that link it:
# <build>/include/<target>/<folder> is a link to src/<folder>, so that "metadata/clsID3v2.h" is
# found only by a target that links tsm_metadata. Which folders a folder may include from is
# checked by scripts/check-includes.py.
function(tsm_own_target target)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT folder MATCHES "^[.][.]")
        set(root ${PROJECT_BINARY_DIR}/include/${target})
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        if(NOT EXISTS ${root}/${folder})
            file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
        endif()
        target_include_directories(${target} PUBLIC ${root})
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                           -Wno-sign-conversion -Wno-missing-field-initializers)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        # When it optimises, g++ 12 reports copies inside its own std::string and std::vector as
        # out of bounds (GCC bugs 105329, 105651 and relatives).
        target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds
                               -Wno-stringop-overread
                               -Wno-stringop-overflow)
    endif()
    if(TSM_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A GoogleTest executable registered with CTest:
#   tsm_add_test(name SOURCES ... LIBS ... LABEL label [QT [SCREEN WIDTHxHEIGHT]]
#                [SCREENSHOTS filter])
# With QT, its main makes a QApplication on the offscreen platform first; with SCREEN, on an
# offscreen screen of that size in pixels (96 dots per inch) instead of the platform's default.
# SCREENSHOTS names (as a --gtest_filter) the tests that only draw pictures for a person to look
# at (<build>/screenshots): they carry the label "screenshots" in place of `label`, and
# scripts/test.sh runs them apart from the others.
function(tsm_add_test name)
    cmake_parse_arguments(ARG "QT" "LABEL;SCREEN;SCREENSHOTS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT AND ARG_SCREEN)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/QtTestMain.cpp)
        target_compile_definitions(${name} PRIVATE TSM_TEST_SCREEN="${ARG_SCREEN}")
        set(main Qt6::Widgets)
    elseif(ARG_QT)
        set(main tsm_qt_test_main)
    else()
        set(main GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tsm_test_support GTest::gtest GTest::gmock
                          ${main})
    tsm_own_target(${name})
    if(ARG_SCREENSHOTS)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_SCREENSHOTS}"
                             PROPERTIES LABELS "${ARG_LABEL}")
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_SCREENSHOTS}"
                             TEST_LIST ${name}_SCREENSHOTS PROPERTIES LABELS screenshots)
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABEL}")
    endif()
endfunction()
