# cairo for the text of the items' labels on the stage.
yoreva_pkg(label_cairo cairo)
