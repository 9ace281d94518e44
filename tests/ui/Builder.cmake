# The screen test runs the layout builder on the platform client's resource
# manager and device.
if(TARGET test_ui_LayoutScreenTest)
  target_link_libraries(test_ui_LayoutScreenTest PRIVATE tarrow_client)
endif()
