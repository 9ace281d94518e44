# Fills badge.svg.in for one achievement:
#   cmake -DID=<1..10> -DIN=<template> -DOUT=<svg> -P badges.cmake
# The symbols are drawn around (0, 0) in a 30-pixel box.
cmake_policy(VERSION 3.25)
set(rock "<path d='M-13 4 Q-15 -9 -3 -12 Q9 -16 13 -3 Q16 8 5 12 Q-9 15 -13 4 Z' fill='#9aa7c4'/>")
set(paper "<path d='M-10 -14 H5 L11 -8 V14 H-10 Z' fill='#ffffff'/><path d='M-5 -3 H6 M-5 3 H6 M-5 9 H2' stroke='#9aa7c4' stroke-width='2'/>")
set(scissors "<path d='M-4 4 L11 -13 M4 4 L-11 -13' stroke='#d6def0' stroke-width='4' stroke-linecap='round'/><circle cx='-6' cy='9' r='4.5' fill='none' stroke='#ff8a1f' stroke-width='3'/><circle cx='6' cy='9' r='4.5' fill='none' stroke='#ff8a1f' stroke-width='3'/>")
set(moon "<path d='M4 -14 A14 14 0 1 0 12 8 A11 11 0 1 1 4 -14 Z' fill='#ffe08a'/>")
set(up "<path d='M-12 6 L0 -8 L12 6 M-12 14 L0 0 L12 14' fill='none' stroke='#2ec4b6' stroke-width='4' stroke-linecap='round' stroke-linejoin='round'/>")
set(down "<path d='M-12 -12 L0 2 L12 -12 M-12 -4 L0 10 L12 -4' fill='none' stroke='#e5484d' stroke-width='4' stroke-linecap='round' stroke-linejoin='round'/>")
set(star "<path d='M0 -15 L4.4 -5.1 L14.3 -4.6 L7 2.6 L8.8 12.1 L0 7.2 L-8.8 12.1 L-7 2.6 L-14.3 -4.6 L-4.4 -5.1 Z' fill='RIM_COLOUR'/>")

# id: rim colour, symbol, label
set(b1 "#ff8a1f;${scissors};10")
set(b2 "#ff8a1f;${paper};10")
set(b3 "#ff8a1f;${rock};10")
set(b4 "#2ec4b6;${moon};1 h")
set(b5 "#2ec4b6;${up};10")
set(b6 "#e5484d;${down};10")
set(b7 "#cd7f32;${star};25")
set(b8 "#c0c8d8;${star};75")
set(b9 "#ffd24a;${star};150")
set(b10 "#ffffff;${star};500")

if(NOT ID OR NOT DEFINED b${ID} OR NOT IN OR NOT OUT)
  message(FATAL_ERROR "badges.cmake needs ID (1 to 10), IN and OUT")
endif()
list(GET b${ID} 0 RIM)
list(GET b${ID} 1 symbol)
list(GET b${ID} 2 LABEL)
string(REPLACE "RIM_COLOUR" "${RIM}" SYMBOL "${symbol}")
configure_file(${IN} ${OUT} @ONLY)
