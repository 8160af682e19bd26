# The version entries of the program file, compiled in and shown by the About box.
target_compile_definitions(brevilo-app PRIVATE
  "BREVILO_COMPANY_NAME=\"The Brevilo team\""
  "BREVILO_FILE_DESCRIPTION=\"News and link page editor\""
  "BREVILO_ORIGINAL_FILENAME=\"$<TARGET_FILE_NAME:brevilo>\""
  "BREVILO_PRODUCT_NAME=\"${PROJECT_NAME}\""
  "BREVILO_PRODUCT_VERSION=\"${PROJECT_VERSION}\""
  "BREVILO_PRODUCT_LINE=\"${PROJECT_NAME} v${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}\""
  "BREVILO_COPYRIGHT=\"${BREVILO_COPYRIGHT}\"")
