# The document test reads layouts from a media pack made with the pack writer.
if(TARGET test_core_TarrowXMLDocumentTest AND TARGET tarrow_packwriter)
  target_link_libraries(test_core_TarrowXMLDocumentTest PRIVATE tarrow_packwriter)
endif()
