# vorllogin_480.tpk: the login and registration pages, the about menu and page,
# their field, tick and background images. Included by ../CMakeLists.txt.
foreach(n vorl-login-page-01 vorl-login-page-02 vorl-login-page-02-1 vorl-login-page-02-2 vorl-login-page-10-1
          vorl-login-page-10-2 vorl-client-about-menu vorl-client-about vorl-login-page-03 vorl-login-page-03-1
          vorl-login-page-04-2)
  asset_copy(vorllogin_480.tpk ${n}.xml ${src}/login/${n}.xml)
endforeach()
foreach(n vorl-login-field vorl-login-box vorl-login-tick)
  asset_png(vorllogin_480.tpk ${n}.png ${src}/login/${n}.svg)
endforeach()
# Spelled so: the last name the login screen tries for a landscape background,
# which no other pack holds.
asset_jpeg(vorllogin_480.tpk background-horizonal.jpg ${src}/login/background-horizonal.svg)
asset_pack(vorllogin_480.tpk META --image-size 480)
