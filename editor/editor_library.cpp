// placeholder until the Qt clipboard service lands
