# Fills vorlarcade-logo.svg.in for one frame:
#   cmake -DFRAME=<1..12> -DIN=<template> -DOUT=<svg> -P frames.cmake
# Values are computed in thousandths (CMake's arithmetic is integer only).
cmake_policy(VERSION 3.25)
if(NOT FRAME OR NOT IN OR NOT OUT)
  message(FATAL_ERROR "frames.cmake needs FRAME, IN and OUT")
endif()

# Thousandths as a decimal text: 1250 -> "1.250".
function(thousandths value out)
  math(EXPR whole "${value} / 1000")
  math(EXPR part "${value} % 1000")
  string(LENGTH "${part}" n)
  if(n EQUAL 1)
    set(part "00${part}")
  elseif(n EQUAL 2)
    set(part "0${part}")
  endif()
  set(${out} "${whole}.${part}" PARENT_SCOPE)
endfunction()

# Progress of the ring over frames 1 to 8, eased out: 1 - (1 - t)^2.
math(EXPR t "(${FRAME} - 1) * 1000 / 7")
if(t GREATER 1000)
  set(t 1000)
endif()
math(EXPR ease "1000 - (1000 - ${t}) * (1000 - ${t}) / 1000")
math(EXPR DASH "352 - 352 * ${ease} / 1000")
# The emblem grows from 0.6 to 1.0 with the ring.
math(EXPR scale "600 + 400 * ${ease} / 1000")
thousandths(${scale} SCALE)
# The name fades in over frames 5 to 10.
math(EXPR word "(${FRAME} - 5) * 1000 / 5")
if(word LESS 0)
  set(word 0)
elseif(word GREATER 1000)
  set(word 1000)
endif()
thousandths(${word} WORD_OPACITY)
# The shine crosses the name over frames 8 to 12.
math(EXPR SHINE_X "60 + (${FRAME} - 8) * 70")
if(FRAME LESS 8)
  set(SHINE_X -200)
endif()
configure_file(${IN} ${OUT} @ONLY)
