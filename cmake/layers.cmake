# Helpers shared by the layer CMakeLists.

# Boost 1.74 Asio under C++2b with g++ 12 needs <utility> before its headers.
function(lv_asio_fix target)
  target_compile_options(${target} PRIVATE -include utility)
endfunction()

# lv_layer(name SOURCES ... DEPS ...) declares one layer library lv_<name>.
function(lv_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lv_${name} STATIC ${L_SOURCES})
  target_include_directories(lv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lv_${name} PUBLIC ${L_DEPS})
  # Debian's libpqxx headers miss this; std::optional parameters need it.
  target_compile_definitions(lv_${name} PUBLIC PQXX_HAVE_OPTIONAL)
endfunction()

# lv_feature(name DEPS ...) declares the feature module library lv_<name>
# from every .cpp of the calling folder. DEPS names the core layers and the
# earlier features it builds on.
function(lv_feature name)
  cmake_parse_arguments(F "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  lv_layer(${name} SOURCES ${sources} DEPS ${F_DEPS})
  # The application links every feature; see src/app/CMakeLists.txt.
  set_property(GLOBAL APPEND PROPERTY LV_FEATURES lv_${name})
endfunction()
