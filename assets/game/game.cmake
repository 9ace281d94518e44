# The game's packs, made from the sources in this folder with the functions of
# ../CMakeLists.txt (include this file there, before the tarrow_packs target):
#   data1.tpk  the images (PNG)            data3.tpk  the fonts, 480-pixel side
#   data2.tpk  the sounds                  data4.tpk  the backgrounds (JPEG)
#   data5.tpk  everything but the sounds for a 240-pixel side
#   data5_android320x480_1.tpk, _2.tpk  images, then fonts, for 320 x 480
# Images are drawn for a 480-pixel side; the resource manager scales them.
set(game ${CMAKE_CURRENT_LIST_DIR})
file(GLOB game_svgs CONFIGURE_DEPENDS ${game}/images/*.svg)
set(game_backgrounds background-horizonal background-vertical glow-background-horizonal glow-background)

# game_fonts(pack side): every font of fonts.txt for the side, codes 32 to 255.
macro(game_fonts pack side)
  asset_fonts(${pack} ${side} ${game}/fonts.txt CHARS 32-255)
endmacro()

# game_images(pack [PNG] [JPEG]): the sprites as PNG, the backgrounds as JPEG.
macro(game_images pack)
  cmake_parse_arguments(G "PNG;JPEG" "" "" ${ARGN})
  foreach(svg ${game_svgs})
    get_filename_component(n ${svg} NAME_WE)
    if(n IN_LIST game_backgrounds)
      if(G_JPEG)
        asset_jpeg(${pack} ${n}.jpg ${svg})
      endif()
    elseif(G_PNG)
      asset_png(${pack} ${n}.png ${svg})
    endif()
  endforeach()
  if(G_PNG)
    asset_png(${pack} title.png ${src}/title/title.svg)
  endif()
endmacro()

game_images(data1.tpk PNG)
asset_pack(data1.tpk META --image-size 480)
asset_sounds(data2.tpk ${game}/sounds.txt)
asset_pack(data2.tpk)
game_fonts(data3.tpk 480)
asset_pack(data3.tpk META --font-size 480)
game_images(data4.tpk JPEG)
asset_pack(data4.tpk META --image-size 480)

game_images(data5.tpk PNG JPEG)
game_fonts(data5.tpk 240)
asset_pack(data5.tpk META --image-size 480 --font-size 240)

game_images(data5_android320x480_1.tpk PNG JPEG)
asset_pack(data5_android320x480_1.tpk META --image-size 480)
game_fonts(data5_android320x480_2.tpk 320)
asset_pack(data5_android320x480_2.tpk META --font-size 320)
