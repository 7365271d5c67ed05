kelvorra_test(test_assets
  SOURCES assets_sprites_test.cpp
  LIBS kelvorra_assets kelvorra_platform)
