# The document test reads layouts from a media pack made with the pack writer.
if(TARGET test_core_TarrowXMLDocumentTest AND TARGET tarrow_packwriter)
  target_link_libraries(test_core_TarrowXMLDocumentTest PRIVATE tarrow_packwriter)
endif()

# The reader's trees compared node by node with pugixml's (the benchmarks' peer), when it is installed.
pkg_check_modules(TARROW_TEST_PUGIXML QUIET IMPORTED_TARGET pugixml)
if(TARGET test_core_TarrowXMLPugixmlTest AND TARROW_TEST_PUGIXML_FOUND)
  target_link_libraries(test_core_TarrowXMLPugixmlTest PRIVATE PkgConfig::TARROW_TEST_PUGIXML)
  target_compile_definitions(test_core_TarrowXMLPugixmlTest PRIVATE TARROW_TEST_PUGIXML=1)
endif()
